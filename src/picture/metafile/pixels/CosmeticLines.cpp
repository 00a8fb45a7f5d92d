#include "picture/metafile/pixels/CosmeticLines.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace cosmetic_lines {

namespace {

constexpr std::size_t kBatch = 4096;

// The smallest integer not below a / b, for b > 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q + ((a % b != 0 && a > 0) ? 1 : 0);
}

// Whether step `index` of a figure falls on a dash of the pattern.
class Style {
 public:
  explicit Style(std::span<const int> dashes) : dashes_(dashes) {
    for (const int d : dashes) period_ += std::max(1, d);
  }
  bool Solid() const { return period_ == 0; }
  bool On(std::int64_t index) const {
    std::int64_t at = index % period_;
    for (std::size_t k = 0; k < dashes_.size(); ++k) {
      at -= std::max(1, dashes_[k]);
      if (at < 0) return k % 2 == 0;
    }
    return true;
  }

 private:
  std::span<const int> dashes_;
  std::int64_t period_ = 0;
};

// One segment from `a` (lit) towards `b` (left out); `first` is the style index of `a`.
void TraceSegment(QPoint a, QPoint b, const QRect& visible, const Style& style, std::int64_t first,
                  LinePixels& pixels, const Flush& flush) {
  const std::int64_t dx = std::int64_t(b.x()) - a.x();
  const std::int64_t dy = std::int64_t(b.y()) - a.y();
  const bool across = std::llabs(dx) >= std::llabs(dy);
  // Major and minor axes: the line takes one pixel per step along the major one.
  const std::int64_t steps = across ? std::llabs(dx) : std::llabs(dy);
  if (steps == 0) return;
  const std::int64_t major_from = across ? a.x() : a.y();
  const std::int64_t minor_from = across ? a.y() : a.x();
  const std::int64_t major_dir = (across ? dx : dy) > 0 ? 1 : -1;
  const std::int64_t minor_delta = across ? dy : dx;
  const std::int64_t major_low = across ? visible.left() : visible.top();
  const std::int64_t major_high = across ? visible.right() : visible.bottom();
  const std::int64_t minor_low = across ? visible.top() : visible.left();
  const std::int64_t minor_high = across ? visible.bottom() : visible.right();
  // The steps whose pixels fall within the visible columns (rows).
  std::int64_t i_from = major_dir > 0 ? major_low - major_from : major_from - major_high;
  std::int64_t i_to = major_dir > 0 ? major_high - major_from : major_from - major_low;
  i_from = std::max<std::int64_t>(i_from, 0);
  i_to = std::min<std::int64_t>(i_to, steps - 1);
  for (std::int64_t i = i_from; i <= i_to; ++i) {
    // The minor coordinate nearest the line, a tie going to the smaller one:
    // ceil(i * delta / steps - 1/2).
    const std::int64_t minor = minor_from + CeilDiv(2 * i * minor_delta - steps, 2 * steps);
    if (minor < minor_low || minor > minor_high) continue;
    const std::int64_t major = major_from + major_dir * i;
    const QPoint p = across ? QPoint(int(major), int(minor)) : QPoint(int(minor), int(major));
    if (style.Solid() || style.On(first + i)) {
      pixels.lit.push_back(p);
    } else {
      pixels.gaps.push_back(p);
    }
    if (flush && pixels.lit.size() + pixels.gaps.size() >= kBatch) {
      flush(pixels);
      pixels.lit.clear();
      pixels.gaps.clear();
    }
  }
}

// Walks figures point by point: each segment from the last point, the style running on until
// the next figure.
class FigureWalk {
 public:
  FigureWalk(const QRect& visible, std::span<const int> dashes, LinePixels& pixels,
             const Flush& flush)
      : visible_(visible), style_(dashes), pixels_(pixels), flush_(flush) {}

  void MoveTo(QPoint p) {
    last_ = p;
    index_ = 0;
  }
  void LineTo(QPoint p) {
    // Flattened curves give runs of points that round to one pixel.
    if (p == last_) return;
    TraceSegment(last_, p, visible_, style_, index_, pixels_, flush_);
    index_ += std::max(std::llabs(std::int64_t(p.x()) - last_.x()),
                       std::llabs(std::int64_t(p.y()) - last_.y()));
    last_ = p;
  }

 private:
  QRect visible_;
  Style style_;
  LinePixels& pixels_;
  const Flush& flush_;
  QPoint last_;
  std::int64_t index_ = 0;
};

QPoint Rounded(QPointF p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

}  // namespace

void TraceFigure(std::span<const QPoint> points, const QRect& visible, std::span<const int> dashes,
                 LinePixels& pixels, const Flush& flush) {
  if (points.empty()) return;
  FigureWalk walk(visible, dashes, pixels, flush);
  walk.MoveTo(points.front());
  for (const QPoint& p : points.subspan(1)) walk.LineTo(p);
}

void Trace(const QPainterPath& path, const QRect& visible, std::span<const int> dashes,
           const Flush& flush) {
  if (visible.isEmpty()) return;
  LinePixels pixels;
  FigureWalk walk(visible, dashes, pixels, flush);
  // Element by element rather than through toSubpathPolygons, which would copy a path of
  // millions of points; a curve is flattened on its own.
  QPointF at;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      walk.MoveTo(Rounded(e));
      at = e;
    } else if (e.isLineTo()) {
      walk.LineTo(Rounded(e));
      at = e;
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      const QPointF c2 = path.elementAt(i + 1);
      const QPointF end = path.elementAt(i + 2);
      QPainterPath curve(at);
      curve.cubicTo(e, c2, end);
      for (const QPolygonF& flat : curve.toSubpathPolygons()) {
        for (qsizetype k = 1; k < flat.size(); ++k) walk.LineTo(Rounded(flat[k]));
      }
      at = end;
      i += 2;
    }
  }
  if (!pixels.lit.empty() || !pixels.gaps.empty()) flush(pixels);
}

void Trace(std::span<const QPolygon> figures, const QRect& visible, std::span<const int> dashes,
           const Flush& flush) {
  if (visible.isEmpty()) return;
  LinePixels pixels;
  FigureWalk walk(visible, dashes, pixels, flush);
  for (const QPolygon& figure : figures) {
    if (figure.isEmpty()) continue;
    walk.MoveTo(figure.front());
    for (qsizetype k = 1; k < figure.size(); ++k) walk.LineTo(figure[k]);
  }
  if (!pixels.lit.empty() || !pixels.gaps.empty()) flush(pixels);
}

}  // namespace cosmetic_lines
