#pragma once

#include <QImage>
#include <cstdint>

#include "measure/PixelSource.h"

// Monochrome pattern brushes. A brush made from a 1-bit bitmap has no colours of its own: the
// GDI draws its 0 bits in the text colour and its 1 bits in the background colour, as it does
// for any monochrome bitmap put onto a colour device. The bitmap's colour table, when it has
// one at all, is a table of palette indices or is left out ([MS-EMF] 2.3.7.5
// EMR_CREATEMONOBRUSH).

// `pattern` (black and white, as DecodeMonochromeDib gives it) in the colours it is drawn
// with: dark pixels in `text`, light ones in `background`.
namespace monochrome_pattern {
QImage Coloured(const QImage& pattern, Colour text, Colour background);
}  // namespace monochrome_pattern
