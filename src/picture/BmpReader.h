#pragma once

#include <optional>

#include "picture/ByteSource.h"
#include "picture/PictureSize.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// A .bmp file: BITMAPFILEHEADER and a DIB. Raises PictureError("Bitmap image is not valid"),
// or "Out of memory" when the raster can't be had or exceeds the budget of `limits`.
Raster ReadBmp(const ByteSource& file, const ReadLimits& limits = {});

// Width and height from the headers alone; nullopt when they are not a bitmap's.
std::optional<PictureSize> ProbeBmpSize(const ByteSource& file);

// The bitmap reduced to `size` (at most its own; see DecodeDibBitsReduced), reading only what
// that needs. The same errors as ReadBmp for a file ReadBmp would refuse.
Raster ReadBmpReduced(const ByteSource& file, PictureSize size, const ReadLimits& limits = {});
