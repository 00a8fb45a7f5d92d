#pragma once

#include <QImage>
#include <QRect>

#include "picture/Raster.h"

// The pixels of `area` of `raster` (clipped to the raster) as an RGB32 image of that size,
// converted on the spot: painting code asks for the exposed part only, never the whole picture.
// Raises PictureError("Out of memory") when the image can't be had.
QImage RasterRegion(const Raster& raster, const QRect& area);
