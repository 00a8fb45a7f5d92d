#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRegion>
#include <QTransform>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture/metafile/gdi/GdiTypes.h"

// Painting EMR_GRADIENTFILL's shapes (gdi/GdiTypes.h) onto an image.
namespace gradients {

// The colour (0xAARRGGBB, opaque) of output pixel centre `p` in a triangle of output points
// `a`, `b`, `c` with those vertices' colours, or none outside it.
std::optional<std::uint32_t> TriangleColour(QPointF p, const std::array<QPointF, 3>& corners,
                                            const std::array<GradientVertex, 3>& colours);

// Paints the shapes onto `target` (RGB32, on which `painter` paints with an identity
// transform) through `to_output` (logical to output pixels), within `clip` (output pixels).
// Shapes naming vertices that don't exist are left out.
void Paint(QPainter& painter, QImage& target, const QTransform& to_output, const QRegion& clip,
           const std::vector<GradientVertex>& vertices, const std::vector<GradientShape>& shapes,
           std::uint32_t mode);

}  // namespace gradients
