#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <functional>

// The GDI's raster operations as bit arithmetic on 32-bit pixels. Each operation is a truth
// table over the bits of its operands, applied to every colour bit alike, so the functions
// work on any pixel layout; the top byte (alpha of an RGB32 image) is left to the caller.
namespace raster_ops {

// A binary raster operation ([MS-WMF] 2.1.1.3 BinaryRasterOperation, R2_BLACK = 1 to
// R2_WHITE = 16) on pen `pen` and destination `dest`. The code minus one is the truth table:
// bit (P << 1 | D) holds the result for pen bit P and destination bit D.
constexpr std::uint32_t Rop2(int rop2, std::uint32_t pen, std::uint32_t dest) {
  const unsigned table = unsigned(rop2 - 1) & 0xF;
  std::uint32_t result = 0;
  if (table & 1) result |= ~pen & ~dest;
  if (table & 2) result |= ~pen & dest;
  if (table & 4) result |= pen & ~dest;
  if (table & 8) result |= pen & dest;
  return result;
}

// The index of a ternary raster operation ([MS-WMF] 2.1.1.31 TernaryRasterOperation): its
// third byte, a truth table in which bit (P << 2 | S << 1 | D) holds the result for pattern
// bit P, source bit S and destination bit D (SRCCOPY 0xCC, PATCOPY 0xF0, DSTINVERT 0x55).

constexpr std::uint32_t Rop3(std::uint8_t index, std::uint32_t pattern, std::uint32_t source,
                             std::uint32_t dest) {
  std::uint32_t result = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if ((index >> i & 1) == 0) continue;
    result |=
        ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) & ((i & 1) ? dest : ~dest);
  }
  return result;
}

// Whether the operation's result depends on the source, or on the pattern.
constexpr bool Rop3UsesSource(std::uint8_t index) { return ((index >> 2 ^ index) & 0x33) != 0; }
constexpr bool Rop3UsesPattern(std::uint8_t index) { return ((index >> 4 ^ index) & 0x0F) != 0; }

// Combines `layer` into `target` at `at`: wherever the layer is opaque (alpha 255, as an
// aliased drawing leaves it) the target pixel becomes Rop2(rop2, layer pixel, target pixel).
// `layer` is ARGB32 or ARGB32_Premultiplied, `target` RGB32; pixels outside `target` are
// left out.
void CombineRop2(QImage& target, QPoint at, const QImage& layer, int rop2);

// Applies a ternary raster operation to the pixels of `target` (RGB32) that `mask` covers at
// `at`: `mask` is ARGB32 (alpha 255: covered), `source` and `pattern` RGB32 images the size of
// `mask` holding the source and pattern pixels there; either may be null when the operation
// doesn't use it.
void ApplyRop3(QImage& target, QPoint at, const QImage& mask, std::uint32_t rop,
               const QImage* source, const QImage* pattern);

// Runs `draw` on `painter`'s target: directly under R2_COPYPEN, else on a transparent layer
// covering `bounds` (output pixels) with `painter`'s pen, brush, brush origin and clip, which
// is then combined with the target by CombineRop2. `painter` paints on `target` with an
// identity transform.
void PaintWithRop2(QPainter& painter, QImage& target, const QRectF& bounds, int rop2,
                   const std::function<void(QPainter&)>& draw);

// A bit-block transfer with any ternary raster operation: the output pixels it covers (its
// destination, already clipped), the source image and how its pixels map onto the output,
// and the brush that is its pattern.
struct Rop3Blit {
  QRegion covered;
  std::uint32_t rop = 0;
  const QImage* image = nullptr;  // null: no source
  QRect source_part;              // pixels of `image` to draw
  QTransform source_to_output;
  QBrush pattern;             // Qt::NoBrush: none
  QPointF pattern_origin;     // output pixels
  QColor pattern_background;  // under the gaps of a hatched brush
};
void BlitWithRop3(QImage& target, const Rop3Blit& blit);

}  // namespace raster_ops
