#pragma once

#include <QSize>
#include <cstdint>
#include <optional>

#include "measure/Psnr.h"
#include "picture/ByteSource.h"
#include "picture/Raster.h"

// The largest side of a metafile's natural size, in pixels, is the largest measurable side: a
// frame or box beyond it is not a picture this program can show or measure.
inline constexpr long long kMaxMetafileSide = kLargestMeasurableSide;

struct MetafileLimits {
  // The most pixels a picture may have: 2^27 pixels are 512 MB at 4 bytes each, about what a
  // 32-bit Windows process could still find in one piece for a bitmap, and about a second of
  // clearing and drawing on an ordinary machine. Beyond it the load fails with "Out of memory".
  std::uint64_t maxPixels = 1ull << 27;
};

// An enhanced (.emf) or old-style (.wmf) metafile played at its natural size over opaque
// white. Raises PictureError("Metafile is not valid"), or "Out of memory". Text is drawn with
// Qt's fonts, so a QGuiApplication must exist.
Raster RenderEmf(const ByteSource& file);
Raster RenderWmf(const ByteSource& file);
Raster RenderEmf(const ByteSource& file, const MetafileLimits& limits);
Raster RenderWmf(const ByteSource& file, const MetafileLimits& limits);

// The natural size from the header alone (a WMF without a placeable header: from its first
// window extent); nullopt when the file is not a metafile or its size needs the whole drawing.
std::optional<QSize> ProbeEmfSize(const ByteSource& file);
std::optional<QSize> ProbeWmfSize(const ByteSource& file);
