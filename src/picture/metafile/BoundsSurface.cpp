#include "picture/metafile/BoundsSurface.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

// The device pulls every output coordinate within ±2^22 pixels; the area reaches a little
// further, so that nothing it draws is clipped away.
constexpr int kReach = (1 << 22) + 2;

int Pixel(double v) { return int(std::lround(v)); }

// One step back from `to` towards `from`: where a figure that leaves out its last point stops.
int StepBack(int from, int to) { return to > from ? to - 1 : (to < from ? to + 1 : to); }

// Adds the pixels a figure's outline falls on to `pixels`: its points, the last point of an
// open one stopping a pixel short of its end. A lone point draws nothing.
void AddFigure(std::span<const QPoint> points, QRect& pixels) {
  if (points.size() < 2) return;
  auto add = [&](QPoint p) { pixels |= QRect(p, QSize(1, 1)); };
  for (std::size_t k = 0; k + 1 < points.size(); ++k) add(points[k]);
  const QPoint end = points.back();
  const QPoint before = points[points.size() - 2];
  add(end == points.front() ? end
                            : QPoint(StepBack(before.x(), end.x()), StepBack(before.y(), end.y())));
}

// The pixels a shape's outline falls on, figure by figure: a path's elements rounded to whole
// pixels, curves' control points among them.
QRect OutlinePixels(const DeviceShape& shape) {
  QRect pixels;
  if (!shape.path) {
    for (const QPolygon& figure : shape.figures) AddFigure(figure, pixels);
    return pixels;
  }
  const QPainterPath& path = *shape.path;
  std::vector<QPoint> figure;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      AddFigure(figure, pixels);
      figure.clear();
    }
    figure.emplace_back(Pixel(e.x), Pixel(e.y));
  }
  AddFigure(figure, pixels);
  return pixels;
}

}  // namespace

QRect BoundsSurface::MeasuringArea() {
  return QRect(QPoint(-kReach, -kReach), QPoint(kReach, kReach));
}

void BoundsSurface::Add(const QRect& pixels, const DrawState& state) {
  const QRect visible = state.clip ? pixels.intersected(state.clip->boundingRect()) : pixels;
  if (!visible.isEmpty()) bounds_ |= visible;
}

void BoundsSurface::AddShape(const DeviceShape& shape, const DrawState& state) {
  if (shape.ellipse) {
    Add(*shape.ellipse, state);
    return;
  }
  Add(OutlinePixels(shape), state);
}

void BoundsSurface::FillShape(const DeviceShape& shape, const LogicalBrush&,
                              const DrawState& state) {
  AddShape(shape, state);
}

void BoundsSurface::StrokeShape(const DeviceShape& shape, const LogicalPen&, double,
                                const DrawState& state) {
  AddShape(shape, state);
}

void BoundsSurface::DrawText(const TextPlacement& text, const DrawState& state) {
  if (text.opaque) Add(*text.opaque, state);
  // The cell, from where the alignment put the first glyph: its top the ascent above the
  // baseline, its width the face's advance of the whole string.
  const QFontMetricsF metrics(text.font);
  const QPointF at = text.glyphs.empty() ? text.whole_at : text.glyphs.front().at;
  const double width = text.glyph_indices ? text.advance : metrics.horizontalAdvance(text.text);
  const int left = Pixel(text.origin.x() + at.x());
  const int top = Pixel(text.origin.y() + at.y()) - Pixel(metrics.ascent());
  const int w = int(std::ceil(std::min(width, 1e6)));
  const int h = int(std::ceil(std::min(metrics.ascent() + metrics.descent(), 1e6)));
  QRect cell(left, top, w, h);
  if (text.clip) cell = cell.intersected(*text.clip);
  Add(cell, state);
}

void BoundsSurface::Blit(const DeviceBlit& blit, const DrawState& state) {
  Add(blit.dest_clip.boundingRect(), state);
}

void BoundsSurface::FillRect(const QRect& pixels, std::uint32_t, const LogicalBrush&,
                             const DrawState& state) {
  Add(pixels, state);
}

void BoundsSurface::FillGradient(const DeviceGradient& gradient, const DrawState& state) {
  // A rectangle names two vertices, a triangle three.
  const std::size_t corners = gradient.mode == gdi::kGradientFillTriangle ? 3 : 2;
  QRect pixels;
  for (const GradientShape& shape : gradient.shapes) {
    for (std::size_t k = 0; k < corners; ++k) {
      const std::uint32_t index = shape[k];
      if (index >= gradient.vertices.size()) continue;
      const QPointF p = gradient.to_output.map(QPointF(gradient.vertices[index].point));
      pixels |= QRect(QPoint(Pixel(p.x()), Pixel(p.y())), QSize(1, 1));
    }
  }
  Add(pixels, state);
}
