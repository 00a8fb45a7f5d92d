#include "picture/metafile/pixels/EllipsePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "picture/metafile/pixels/PixelRuns.h"

namespace ellipse_pixels {
namespace {
// Comparisons are made a hair generous so that pixels exactly on the boundary of the
// half-pixel rule are taken the same way on both sides of the centre.
constexpr double kSlack = 1e-9;

// Ellipses up to this many pixels a side are traced step by step as the GDI traces them.
// Larger ones, which only a damaged file asks for, follow the half-pixel rule row by row, so
// that their cost stays with the rows shown.
constexpr int kTracedSide = 1 << 17;

// How far the ellipse reaches along one axis at `offset` along the other: semi-axis `along`,
// the other semi-axis `across`.
double Reach(double along, double across, double offset) {
  if (across <= 0) return offset == 0 ? along : -1;
  const double t = offset / across;
  return t * t >= 1 ? (std::abs(t) == 1 ? 0 : -1) : along * std::sqrt(1 - t * t);
}

// The half-pixel rule: a pixel is inside when the ellipse through the centres of the extent's
// outermost pixels reaches, along its row or along its column, within half a pixel of the
// pixel's centre. It gives the traced pixels but for a few where the curve turns diagonal.
Spans HalfPixelRule(const QRect& extent, const QRect& rows) {
  Spans spans;
  const double cx = (double(extent.left()) + extent.right()) / 2;
  const double cy = (double(extent.top()) + extent.bottom()) / 2;
  const double a = (double(extent.right()) - extent.left()) / 2;
  const double b = (double(extent.bottom()) - extent.top()) / 2;
  // The first and last pixel of the inside in row `y`; first > last where it has none.
  const auto row_span = [&](int y) -> std::pair<int, int> {
    if (y < extent.top() || y > extent.bottom()) return {1, 0};
    const double dy = std::abs(y - cy);
    double reach = Reach(a, b, dy);
    reach = reach < 0 ? -1 : reach + 0.5;
    const double column_offset = dy - 0.5;
    reach = std::max(reach, column_offset <= kSlack ? a : Reach(a, b, column_offset));
    reach = std::min(reach, a);
    if (reach < 0) return {1, 0};
    return {int(std::ceil(cx - reach - kSlack)), int(std::floor(cx + reach + kSlack))};
  };
  const int top = std::max(extent.top(), rows.top());
  const int bottom = std::min(extent.bottom(), rows.bottom());
  for (int y = top; y <= bottom; ++y) {
    const auto [first, last] = row_span(y);
    if (first > last) continue;
    spans.inside.emplace_back(QPoint(first, y), QPoint(last, y));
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

}  // namespace

// The GDI's trace of the ellipse filling a `w` x `h` box (both at least 2), from the box's top
// left pixel: one point a pixel step, counterclockwise from the right end of the middle row,
// closed by the step from the last point back to the first.
std::vector<QPoint> Trace(int w, int h) {
  // The lower right quarter, from the middle row's right end down to the bottom row's middle,
  // by the integer error steps of the midpoint method for ellipses.
  const std::int64_t a = w - 1;
  const std::int64_t b = h - 1;
  const std::int64_t x_step_growth = 8 * b * b;
  const std::int64_t y_step_growth = 8 * a * a;
  std::int64_t x_step = 4 * b * b * (1 - a);
  std::int64_t y_step = 4 * a * a * (1 + b % 2);
  std::int64_t error = x_step + y_step + a * a * (b % 2);
  std::vector<QPoint> quarter;
  quarter.reserve(std::size_t(w + h) / 2 + 2);
  int x = int(a);
  int y = h / 2;
  while (x >= w / 2) {
    quarter.emplace_back(x, y);
    const std::int64_t twice = 2 * error;
    if (twice >= x_step) {
      --x;
      x_step += x_step_growth;
      error += x_step;
    }
    if (twice <= y_step) {
      ++y;
      y_step += y_step_growth;
      error += y_step;
    }
  }
  // Turned up into the upper right quarter, then mirrored left and down. An odd side puts
  // the middle point on the mirror line; it is taken once.
  std::vector<QPoint> trace;
  trace.reserve(quarter.size() * 4);
  for (const QPoint& p : quarter) trace.emplace_back(p.x(), h - 1 - p.y());
  const std::size_t upper_right = trace.size();
  for (std::size_t i = upper_right; i-- > 0;) {
    if (i + 1 == upper_right && w % 2 == 1) continue;
    trace.emplace_back(w - 1 - trace[i].x(), trace[i].y());
  }
  const std::size_t upper = trace.size();
  for (std::size_t i = upper; i-- > 0;) {
    if (i + 1 == upper && h % 2 == 1) continue;
    trace.emplace_back(trace[i].x(), h - 1 - trace[i].y());
  }
  return trace;
}

bool Traced(const QRect& extent) {
  return extent.width() > 2 && extent.height() > 2 && extent.width() <= kTracedSide &&
         extent.height() <= kTracedSide;
}

// The points of the trace of `extent`, about.
std::int64_t TracePoints(const QRect& extent) {
  return 2 * (std::int64_t(extent.width()) + extent.height());
}
Spans Rasterise(const QRect& extent, const QRect& rows) {
  Spans spans;
  if (extent.isEmpty()) return spans;
  if (extent.width() <= 2 || extent.height() <= 2) {
    // Too thin to curve: every pixel of the box, all of it outline.
    for (int y = std::max(extent.top(), rows.top()); y <= std::min(extent.bottom(), rows.bottom());
         ++y) {
      spans.inside.emplace_back(extent.left(), y, extent.width(), 1);
      spans.outline.emplace_back(extent.left(), y, extent.width(), 1);
    }
    return spans;
  }
  if (!Traced(extent)) return HalfPixelRule(extent, rows);
  const int top = std::max(extent.top(), rows.top());
  const int bottom = std::min(extent.bottom(), rows.bottom());
  if (top > bottom) return spans;
  PixelRuns outline(top, bottom);
  for (const QPoint& p : Trace(extent.width(), extent.height())) {
    outline.Add(extent.top() + p.y(), extent.left() + p.x(), extent.left() + p.x());
  }
  spans.outline = outline.Runs();
  // The inside runs between the trace's outermost points on each row.
  for (std::size_t i = 0; i < spans.outline.size();) {
    const int y = spans.outline[i].top();
    const int first = spans.outline[i].left();
    int last = spans.outline[i].right();
    for (; i < spans.outline.size() && spans.outline[i].top() == y; ++i) {
      last = spans.outline[i].right();
    }
    spans.inside.emplace_back(QPoint(first, y), QPoint(last, y));
  }
  return spans;
}

}  // namespace ellipse_pixels
