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

Spans Rasterise(const QRect& extent) {
  Spans spans;
  if (extent.isEmpty()) return spans;
  const double cx = (double(extent.left()) + extent.right()) / 2;
  const double cy = (double(extent.top()) + extent.bottom()) / 2;
  const double a = (double(extent.right()) - extent.left()) / 2;
  const double b = (double(extent.bottom()) - extent.top()) / 2;
  const int rows = extent.height();
  // The inside's span of each row, as offsets of its first and last pixel from the left.
  std::vector<std::pair<int, int>> row_spans(size_t(rows), {1, 0});
  for (int i = 0; i < rows; ++i) {
    const double dy = std::abs(extent.top() + i - cy);
    // The row's own reach, rounded to the nearest pixel centre.
    double reach = Reach(a, b, dy);
    reach = reach < 0 ? -1 : reach + 0.5;
    // And the columns whose reach comes within half a pixel of this row.
    const double column_offset = dy - 0.5;
    reach = std::max(reach, column_offset <= kSlack ? a : Reach(a, b, column_offset));
    reach = std::min(reach, a);
    if (reach < 0) continue;
    // Pixels whose offset from the centre, a whole or half number, is within the reach.
    const int first = int(std::ceil(cx - reach - kSlack));
    const int last = int(std::floor(cx + reach + kSlack));
    if (first > last) continue;
    row_spans[size_t(i)] = {first - extent.left(), last - extent.left()};
  }
  const auto span = [&](int i) {
    return i < 0 || i >= rows ? std::pair<int, int>{1, 0} : row_spans[size_t(i)];
  };
  for (int i = 0; i < rows; ++i) {
    const auto [first, last] = span(i);
    if (first > last) continue;
    const int y = extent.top() + i;
    spans.inside.emplace_back(QPoint(extent.left() + first, y), QPoint(extent.left() + last, y));
    // Inner pixels have the row's neighbours on both sides and the rows above and below.
    const auto above = span(i - 1);
    const auto below = span(i + 1);
    const int inner_first = std::max({first + 1, above.first, below.first});
    const int inner_last = std::min({last - 1, above.second, below.second});
    if (inner_first > inner_last) {
      spans.outline.emplace_back(QPoint(extent.left() + first, y), QPoint(extent.left() + last, y));
      continue;
    }
    spans.outline.emplace_back(QPoint(extent.left() + first, y),
                               QPoint(extent.left() + inner_first - 1, y));
    if (inner_last < last) {
      spans.outline.emplace_back(QPoint(extent.left() + inner_last + 1, y),
                                 QPoint(extent.left() + last, y));
    }
  }
  return spans;
}

}  // namespace ellipse_pixels
