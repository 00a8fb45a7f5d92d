#pragma once

#include <QImage>
#include <cstdint>
#include <optional>

#include "measure/PixelSource.h"

// Bitmaps drawn through a transparent colour (EMR_TRANSPARENTBLT, [MS-EMF] 2.3.1.9) or
// blended by alpha (EMR_ALPHABLEND, [MS-EMF] 2.3.1.1 and its BLENDFUNCTION).
namespace blended_bitmaps {

// `image` as a premultiplied ARGB image to draw over the destination: pixels of
// `transparent` left out; every pixel weighed by `constant_alpha` (0 to 255); with
// `source_alpha`, the image's own (premultiplied) alpha kept, else the image opaque.
QImage Prepare(const QImage& image, std::optional<Colour> transparent,
               std::optional<std::uint8_t> constant_alpha, bool source_alpha);

}  // namespace blended_bitmaps
