#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/metafile/pixels/PolygonPixels.h"

// The arithmetic of output coordinates that the device and its rooms (the blit placement, the
// regions) share.
namespace device_geometry {

// Output coordinates are kept within this range, well inside what the rasteriser's fixed
// point arithmetic holds; a point further out is pulled in.
inline constexpr double kCoordinateLimit = 1 << 22;

inline double Clamp(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Sums of 32-bit values from a file, held within int's range.
inline int SaturatingAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}

inline bool AxisAligned(const QTransform& t) { return t.m12() == 0 && t.m21() == 0; }

// A logical point on the output, held within the coordinate limit.
inline QPointF Mapped(const QTransform& to_output, QPointF logical) {
  const QPointF p = to_output.map(logical);
  return QPointF(Clamp(p.x()), Clamp(p.y()));
}

// Where the GDI puts a point: on a whole output pixel, in a path bracket and for a curve's
// control points too.
inline QPoint Rounded(const QTransform& to_output, QPoint logical) {
  const QPointF p = Mapped(to_output, logical);
  return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// The pixels of a figure in output pixels that lie on `output`, by the row rule. The figure is
// cut to just around the output first, so that its corners are within reach of whole pixels.
inline QRegion OnOutput(const QPolygonF& figure, const QRect& output) {
  const QPolygon corners =
      figure.intersected(QPolygonF(QRectF(output.adjusted(-1, -1, 1, 1)))).toPolygon();
  return polygon_pixels::Region(std::span(&corners, 1), false, output);
}

// The figures of a path of straight lines between whole pixels, as the path holds them; none
// when the path curves or has a corner between pixels.
inline std::optional<std::vector<QPolygon>> WholePixelFigures(const QPainterPath& path) {
  std::vector<QPolygon> figures;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.type != QPainterPath::MoveToElement && e.type != QPainterPath::LineToElement) {
      return std::nullopt;
    }
    const double x = std::round(e.x);
    const double y = std::round(e.y);
    if (x != e.x || y != e.y || std::abs(x) > 1e9 || std::abs(y) > 1e9) return std::nullopt;
    if (e.type == QPainterPath::MoveToElement || figures.empty()) figures.emplace_back();
    figures.back() << QPoint(int(x), int(y));
  }
  return figures;
}

}  // namespace device_geometry
