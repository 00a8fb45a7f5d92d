#include "picture/metafile/paint/Gradients.h"

#include <algorithm>
#include <cmath>

namespace gradients {

namespace {

int Channel(std::uint16_t value) { return value >> 8; }

std::uint32_t Mix(const std::array<GradientVertex, 3>& v, const std::array<double, 3>& w) {
  auto mix = [&](auto channel) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += w[i] * Channel(channel(v[i]));
    return std::clamp(int(std::lround(sum)), 0, 255);
  };
  return qRgb(mix([](const GradientVertex& x) { return x.red; }),
              mix([](const GradientVertex& x) { return x.green; }),
              mix([](const GradientVertex& x) { return x.blue; }));
}

void PaintRect(QPainter& painter, const QTransform& to_output, const GradientVertex& a,
               const GradientVertex& b, bool vertical) {
  const QRectF box = to_output.mapRect(QRectF(a.point, b.point).normalized());
  const QRect pixels(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                     QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
  if (pixels.isEmpty()) return;
  // From the upper left vertex's colour to the lower right one's, in output space.
  const QPointF from = to_output.map(QPointF(a.point));
  const QPointF to = to_output.map(
      QPointF(vertical ? QPoint(a.point.x(), b.point.y()) : QPoint(b.point.x(), a.point.y())));
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0, QColor(Channel(a.red), Channel(a.green), Channel(a.blue)));
  gradient.setColorAt(1, QColor(Channel(b.red), Channel(b.green), Channel(b.blue)));
  painter.fillRect(pixels, gradient);
}

void PaintTriangle(QImage& target, const QTransform& to_output, const QRegion& clip,
                   const std::array<GradientVertex, 3>& v) {
  std::array<QPointF, 3> corners;
  for (int i = 0; i < 3; ++i) corners[i] = to_output.map(QPointF(v[i].point));
  // The corners' bounds (a QRectF union would pass over the empty rectangles of points).
  double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
  for (const QPointF& c : corners) {
    left = std::min(left, c.x());
    right = std::max(right, c.x());
    top = std::min(top, c.y());
    bottom = std::max(bottom, c.y());
  }
  const QRect area = QRectF(QPointF(left, top), QPointF(right, bottom))
                         .toAlignedRect()
                         .intersected(target.rect())
                         .intersected(clip.boundingRect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!clip.contains(QPoint(x, y))) continue;
      if (const auto colour = TriangleColour(QPointF(x + 0.5, y + 0.5), corners, v)) {
        row[x] = *colour;
      }
    }
  }
}

}  // namespace

std::optional<std::uint32_t> TriangleColour(QPointF p, const std::array<QPointF, 3>& c,
                                            const std::array<GradientVertex, 3>& colours) {
  const double area =
      (c[1].x() - c[0].x()) * (c[2].y() - c[0].y()) - (c[2].x() - c[0].x()) * (c[1].y() - c[0].y());
  if (std::abs(area) < 1e-9) return std::nullopt;
  auto edge = [&](const QPointF& a, const QPointF& b) {
    return ((b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y())) / area;
  };
  const std::array<double, 3> w = {edge(c[1], c[2]), edge(c[2], c[0]), edge(c[0], c[1])};
  constexpr double kEdge = -1e-9;
  if (w[0] < kEdge || w[1] < kEdge || w[2] < kEdge) return std::nullopt;
  return Mix(colours, w);
}

void Paint(QPainter& painter, QImage& target, const QTransform& to_output, const QRegion& clip,
           const std::vector<GradientVertex>& vertices, const std::vector<GradientShape>& shapes,
           std::uint32_t mode) {
  auto vertex = [&](std::uint32_t i) -> const GradientVertex* {
    return i < vertices.size() ? &vertices[i] : nullptr;
  };
  if (mode == gdi::kGradientFillTriangle) {
    for (const GradientShape& s : shapes) {
      const GradientVertex* a = vertex(s[0]);
      const GradientVertex* b = vertex(s[1]);
      const GradientVertex* c = vertex(s[2]);
      if (a && b && c) PaintTriangle(target, to_output, clip, {*a, *b, *c});
    }
    return;
  }
  painter.save();
  painter.setClipRegion(clip);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (const GradientShape& s : shapes) {
    const GradientVertex* a = vertex(s[0]);
    const GradientVertex* b = vertex(s[1]);
    if (a && b) PaintRect(painter, to_output, *a, *b, mode == gdi::kGradientFillRectV);
  }
  painter.restore();
}

}  // namespace gradients
