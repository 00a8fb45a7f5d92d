#include "picture/metafile/EllipsePixels.h"

#include <algorithm>
#include <cmath>

namespace ellipse_pixels {
namespace {
// Comparisons are made a hair generous so that pixels exactly on the boundary of the
// half-pixel rule are taken the same way on both sides of the centre.
constexpr double kSlack = 1e-9;

// How far the ellipse reaches along one axis at `offset` along the other: semi-axis `along`,
// the other semi-axis `across`.
double Reach(double along, double across, double offset) {
  if (across <= 0) return offset == 0 ? along : -1;
  const double t = offset / across;
  return t * t >= 1 ? (std::abs(t) == 1 ? 0 : -1) : along * std::sqrt(1 - t * t);
}
}  // namespace

Spans Rasterise(const QRect& extent, const QRect& rows) {
  Spans spans;
  if (extent.isEmpty()) return spans;
  const double cx = (double(extent.left()) + extent.right()) / 2;
  const double cy = (double(extent.top()) + extent.bottom()) / 2;
  const double a = (double(extent.right()) - extent.left()) / 2;
  const double b = (double(extent.bottom()) - extent.top()) / 2;
  // The first and last pixel of the inside in row `y`; first > last where it has none.
  const auto row_span = [&](int y) -> std::pair<int, int> {
    if (y < extent.top() || y > extent.bottom()) return {1, 0};
    const double dy = std::abs(y - cy);
    // The row's own reach, rounded to the nearest pixel centre.
    double reach = Reach(a, b, dy);
    reach = reach < 0 ? -1 : reach + 0.5;
    // And the columns whose reach comes within half a pixel of this row.
    const double column_offset = dy - 0.5;
    reach = std::max(reach, column_offset <= kSlack ? a : Reach(a, b, column_offset));
    reach = std::min(reach, a);
    if (reach < 0) return {1, 0};
    // Pixels whose offset from the centre, a whole or half number, is within the reach.
    return {int(std::ceil(cx - reach - kSlack)), int(std::floor(cx + reach + kSlack))};
  };
  const int top = std::max(extent.top(), rows.top());
  const int bottom = std::min(extent.bottom(), rows.bottom());
  for (int y = top; y <= bottom; ++y) {
    const auto [first, last] = row_span(y);
    if (first > last) continue;
    spans.inside.emplace_back(QPoint(first, y), QPoint(last, y));
    // Inner pixels have the row's neighbours on both sides and the rows above and below;
    // an empty row above or below leaves none.
    const auto above = row_span(y - 1);
    const auto below = row_span(y + 1);
    int inner_first = std::max({first + 1, above.first, below.first});
    int inner_last = std::min({last - 1, above.second, below.second});
    if (above.first > above.second || below.first > below.second) inner_first = last + 1;
    if (inner_first > inner_last) {
      spans.outline.emplace_back(QPoint(first, y), QPoint(last, y));
      continue;
    }
    spans.outline.emplace_back(QPoint(first, y), QPoint(inner_first - 1, y));
    spans.outline.emplace_back(QPoint(inner_last + 1, y), QPoint(last, y));
  }
  return spans;
}

std::vector<QRect> Ring(const QRect& extent, int width, const QRect& rows) {
  std::vector<QRect> ring;
  if (extent.isEmpty() || width < 1) return ring;
  const QRect outer = extent.adjusted(-(width / 2), -(width / 2), (width - 1) / 2, (width - 1) / 2);
  const QRect inner = outer.adjusted(width, width, -width, -width);
  const std::vector<QRect> outside = Rasterise(outer, rows).inside;
  const std::vector<QRect> hole =
      inner.isEmpty() ? std::vector<QRect>{} : Rasterise(inner, rows).inside;
  // Both hold one rectangle a row, top to bottom, and the hole's rows lie within the outside's.
  auto next_hole = hole.begin();
  for (const QRect& row : outside) {
    while (next_hole != hole.end() && next_hole->top() < row.top()) ++next_hole;
    if (next_hole == hole.end() || next_hole->top() != row.top()) {
      ring.push_back(row);
      continue;
    }
    if (next_hole->left() > row.left()) {
      ring.emplace_back(QPoint(row.left(), row.top()), QPoint(next_hole->left() - 1, row.top()));
    }
    if (next_hole->right() < row.right()) {
      ring.emplace_back(QPoint(next_hole->right() + 1, row.top()), QPoint(row.right(), row.top()));
    }
  }
  return ring;
}

}  // namespace ellipse_pixels
