#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <optional>

#include "measure/PixelSource.h"
#include "picture/metafile/records/Bytes.h"

// Bitmaps drawn through a transparent colour (EMR_TRANSPARENTBLT, [MS-EMF] 2.3.1.9) or
// blended by alpha (EMR_ALPHABLEND, [MS-EMF] 2.3.1.1 and its BLENDFUNCTION).
namespace blended_bitmaps {

// The DIB's own alpha channel put into `rgb` (its decoded colours, top-down: the part of the
// DIB whose top-left pixel is `part_at`): a 32-bit DIB without compression or with bit fields
// keeps its alpha in each pixel's fourth byte, which the colour decoding drops. The colours
// of such a DIB are premultiplied by that alpha, as AlphaBlend's AC_SRC_ALPHA requires. `rgb`
// unchanged for other DIBs.
QImage WithDibAlpha(const QImage& rgb, QPoint part_at, Bytes header, Bytes bits);

// `image` as a premultiplied ARGB image to draw over the destination: pixels of
// `transparent` left out; every pixel weighed by `constant_alpha` (0 to 255); with
// `source_alpha`, the image's own (premultiplied) alpha kept, else the image opaque.
QImage Prepare(const QImage& image, std::optional<Colour> transparent,
               std::optional<std::uint8_t> constant_alpha, bool source_alpha);

}  // namespace blended_bitmaps
