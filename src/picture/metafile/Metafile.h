#pragma once

#include <QSize>
#include <cstdint>
#include <optional>

#include "measure/Psnr.h"
#include "picture/ByteSource.h"
#include "picture/PlaybackStats.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// The largest side of a metafile's natural size, in pixels, is the largest measurable side: a
// frame or box beyond it is not a picture this program can show or measure.
inline constexpr long long kMaxMetafileSide = kLargestMeasurableSide;

// An enhanced (.emf) or old-style (.wmf) metafile played at its natural size over opaque
// white. Raises PictureError("Metafile is not valid"), or "Out of memory". Text is drawn with
// Qt's fonts, so a QGuiApplication must exist.
//
// The records play up to the end record, the end of the data, or a record that runs past it
// (the records before it are drawn). `limits` bounds the picture's pixels and the memory of
// the bitmaps inside records; what playback left out for memory or for its work budget is
// counted in `stats` when given.
Raster RenderEmf(const ByteSource& file);
Raster RenderWmf(const ByteSource& file);
Raster RenderEmf(const ByteSource& file, const ReadLimits& limits, PlaybackStats* stats = nullptr);
Raster RenderWmf(const ByteSource& file, const ReadLimits& limits, PlaybackStats* stats = nullptr);

// The natural size from the header alone (a WMF without a placeable header: from its first
// window extent); nullopt when the file is not a metafile or its size needs the whole drawing.
std::optional<QSize> ProbeEmfSize(const ByteSource& file);
std::optional<QSize> ProbeWmfSize(const ByteSource& file);
