#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

#include "picture/metafile/Bytes.h"
#include "picture/metafile/MetafileOutput.h"

// The parts of an EMF header ([MS-EMF] 2.3.4.2 EMR_HEADER) that playback needs.
struct EmfHeader {
  QRect bounds;  // device units, inclusive, as left/top/right/bottom
  QRect frame;   // 0.01 mm, inclusive
  std::uint32_t handles = 0;
  QSize devicePixels;
  // szlMillimeters. The later szlMicrometers is ignored: writers fill it carelessly, and the
  // corpus's positions agree with the millimetres.
  QSizeF deviceMm;
};

// The header of an enhanced metafile, or nullopt when it isn't one.
std::optional<EmfHeader> ReadEmfHeader(Bytes file);

// True when every record, from the header to the end-of-file record or to the end of the data,
// has a size that is a multiple of 4, at least 8 and within the data.
bool EmfRecordsFit(Bytes file);

// Decodes every record after the header into calls on `output`, until the end-of-file record
// or the end of the data. A record whose content doesn't fit is skipped.
void PlayEmf(Bytes file, const EmfHeader& header, MetafileOutput& output);
