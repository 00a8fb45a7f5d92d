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

// EMR_GRADIENTFILL ([MS-EMF] 2.3.5.12): rectangles shaded from one corner's colour to the
// other's across or down, or triangles shaded between their three corners' colours.
namespace gradients {

// [MS-EMF] 2.2.26 TriVertex: a logical point and 16-bit colour channels.
struct Vertex {
  QPoint point;
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};

// [MS-EMF] 2.1.15 GradientFill.
inline constexpr std::uint32_t kRectH = 0;
inline constexpr std::uint32_t kRectV = 1;
inline constexpr std::uint32_t kTriangle = 2;

// Indices into the vertices: two for a rectangle (upper left, lower right), three for a
// triangle.
using Shape = std::array<std::uint32_t, 3>;

// The colour (0xAARRGGBB, opaque) of output pixel centre `p` in a triangle of output points
// `a`, `b`, `c` with those vertices' colours, or none outside it.
std::optional<std::uint32_t> TriangleColour(QPointF p, const std::array<QPointF, 3>& corners,
                                            const std::array<Vertex, 3>& colours);

// Paints the shapes onto `target` (RGB32, on which `painter` paints with an identity
// transform) through `to_output` (logical to output pixels), within `clip` (output pixels).
// Shapes naming vertices that don't exist are left out.
void Paint(QPainter& painter, QImage& target, const QTransform& to_output, const QRegion& clip,
           const std::vector<Vertex>& vertices, const std::vector<Shape>& shapes,
           std::uint32_t mode);

}  // namespace gradients
