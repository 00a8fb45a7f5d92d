#include "picture/metafile/device/BlitPlacement.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "picture/metafile/device/DeviceGeometry.h"

using device_geometry::AxisAligned;
using device_geometry::kCoordinateLimit;
using device_geometry::OnOutput;
using device_geometry::Rounded;
using device_geometry::SaturatingAdd;

std::optional<BlitPlacement> PlaceBlit(const BitmapBlit& bitmap,
                                       const QTransform& logical_to_output, const QRect& output) {
  // Source pixels to logical units to output pixels.
  const QRect& src = bitmap.source;
  const QRect& dst = bitmap.dest;
  const QTransform& t = logical_to_output;
  QTransform source_to_output;
  QRegion dest_clip;
  if (bitmap.parallelogram) {
    // PlgBlt: the source's corners to the three points, then to the output.
    const std::array<QPoint, 3>& p = *bitmap.parallelogram;
    const QPointF across = (QPointF(p[1]) - QPointF(p[0])) / src.width();
    const QPointF down = (QPointF(p[2]) - QPointF(p[0])) / src.height();
    const QTransform to_logical(across.x(), across.y(), down.x(), down.y(),
                                p[0].x() - across.x() * src.left() - down.x() * src.top(),
                                p[0].y() - across.y() * src.left() - down.y() * src.top());
    source_to_output = to_logical * t;
    dest_clip = OnOutput(source_to_output.map(QPolygonF(QRectF(src))), output);
  } else if (AxisAligned(t)) {
    const QPoint a = Rounded(t, dst.topLeft());
    const QPoint b = Rounded(
        t, QPoint(SaturatingAdd(dst.left(), dst.width()), SaturatingAdd(dst.top(), dst.height())));
    const double sx = double(b.x() - a.x()) / src.width();
    const double sy = double(b.y() - a.y()) / src.height();
    if (sx == 0 || sy == 0) return std::nullopt;
    source_to_output = QTransform(sx, 0, 0, sy, a.x() - src.left() * sx, a.y() - src.top() * sy);
    dest_clip = QRegion(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                              QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1)));
  } else {
    const double sx = double(dst.width()) / src.width();
    const double sy = double(dst.height()) / src.height();
    source_to_output =
        QTransform(sx, 0, 0, sy, dst.left() - src.left() * sx, dst.top() - src.top() * sy) * t;
    dest_clip = OnOutput(source_to_output.map(QPolygonF(QRectF(src))), output);
  }
  const QRectF reach = source_to_output.mapRect(QRectF(src));
  if (!(std::abs(reach.left()) < kCoordinateLimit && std::abs(reach.right()) < kCoordinateLimit &&
        std::abs(reach.top()) < kCoordinateLimit && std::abs(reach.bottom()) < kCoordinateLimit)) {
    return std::nullopt;
  }
  return BlitPlacement{source_to_output, dest_clip};
}
