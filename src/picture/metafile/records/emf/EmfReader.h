#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

#include "picture/PlaybackStats.h"
#include "picture/ReadLimits.h"
#include "picture/metafile/gdi/MetafileOutput.h"
#include "picture/metafile/records/Bytes.h"

// The parts of an EMF header ([MS-EMF] 2.3.4.2 EMR_HEADER) that playback needs.
struct EmfHeader {
  QRect bounds;  // device units, inclusive, as left/top/right/bottom
  QRect frame;   // 0.01 mm, inclusive
  std::uint32_t handles = 0;
  QSize device_pixels;
  // szlMillimeters. The later szlMicrometers is ignored: writers fill it carelessly, and the
  // corpus's positions agree with the millimetres.
  QSizeF device_mm;
};

// The header of an enhanced metafile, or nullopt when it isn't one.
std::optional<EmfHeader> ReadEmfHeader(Bytes file);

// Decodes every record after the header into calls on `output`, until the end-of-file record,
// the end of the data or a record that runs past it. A record shorter than its type's fixed
// part is skipped, and so is one whose content doesn't fit. A bitmap inside a record may take
// `bitmap_limits.max_raster_bytes`; a record whose bitmap would take more is skipped. What was
// left out is counted in `stats`.
void PlayEmf(Bytes file, const EmfHeader& header, MetafileOutput& output,
             const ReadLimits& bitmap_limits, PlaybackStats& stats);
// The same with the default limits, for tests of what records decode to.
void PlayEmf(Bytes file, const EmfHeader& header, MetafileOutput& output);
