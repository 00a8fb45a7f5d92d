#pragma once

#include "picture/ByteSource.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// Readers of the formats the command line knows by content, through the libraries made for
// them. Each gives a raster of 8-bit blue, green, red: 16-bit samples scaled by rounding
// (ScaleSample), grey as equal red, green and blue, alpha flattened over opaque white, no
// colour management (gamma, ICC profiles and the like are not applied: the file's samples are
// measured). Each raises PictureError("<format> image is not valid: <the library's reason>")
// for a file its library rejects, and "Out of memory" beyond the budget of `limits`.

// PNG through libspng: every colour type and depth, tRNS transparency applied.
Raster ReadPng(const ByteSource& file, const ReadLimits& limits = {});
// JPEG through libjpeg-turbo: greyscale and YCbCr (as the library converts it to RGB); CMYK
// files are refused.
Raster ReadJpeg(const ByteSource& file, const ReadLimits& limits = {});
// TIFF through libtiff: 8- and 16-bit grey and RGB (with or without alpha) as stored; every
// other layout (palette, bilevel, YCbCr, CMYK, tiled, ...) through libtiff's RGBA interface,
// whose 8-bit colours come premultiplied by alpha and are laid over white by adding 255 - alpha.
Raster ReadTiff(const ByteSource& file, const ReadLimits& limits = {});
// WebP through libwebp, lossy and lossless, with or without alpha.
Raster ReadWebp(const ByteSource& file, const ReadLimits& limits = {});
