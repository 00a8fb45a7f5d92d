#pragma once

#include <QRect>
#include <cstdint>
#include <optional>

#include "picture/PlaybackStats.h"
#include "picture/ReadLimits.h"
#include "picture/metafile/gdi/MetafileOutput.h"
#include "picture/metafile/records/Bytes.h"

// The headers of a WMF: the optional placeable header ([MS-WMF] 2.3.2.3 META_PLACEABLE) and
// META_HEADER (2.3.2.2).
struct WmfHeader {
  bool placeable = false;
  QRect box;  // placeable: the bounding box in logical units, left/top/right/bottom
  std::uint16_t units_per_inch = 0;
  std::size_t records_at = 0;  // offset of the first record
  std::uint16_t objects = 0;   // size of the object table
};

// The headers of an old-style metafile, or nullopt when it isn't one.
std::optional<WmfHeader> ReadWmfHeader(Bytes file);

// The extent of the first META_SETWINDOWEXT record, if there is one.
std::optional<QSize> FirstWindowExtent(Bytes file, const WmfHeader& header);

// Decodes the records into calls on `output`, up to META_EOF, the end of the data or a record
// that runs past it. A record shorter than its function's fixed part is skipped, and so is
// one whose content doesn't fit; every object-creating record takes a slot of the object
// table, as the GDI's playback does, even when its object isn't drawn. A bitmap inside a
// record may take `bitmap_limits.max_raster_bytes`; a record whose bitmap would take more is
// skipped. What was left out is counted in `stats`.
void PlayWmf(Bytes file, const WmfHeader& header, MetafileOutput& output,
             const ReadLimits& bitmap_limits, PlaybackStats& stats);
// The same with the default limits, for tests of what records decode to.
void PlayWmf(Bytes file, const WmfHeader& header, MetafileOutput& output);
