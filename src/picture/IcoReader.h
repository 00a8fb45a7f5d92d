#pragma once

#include <cstdint>
#include <optional>

#include "picture/ByteSource.h"
#include "picture/PictureSize.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// An .ico file: its largest entry (ties: the deepest colour, then the first) drawn at its size
// over opaque white, as a Bgr24 raster. Raises PictureError("Icon image is not valid"), or
// "Out of memory".
Raster ReadIco(const ByteSource& file, const ReadLimits& limits = {});

// One entry, by its place in the directory, drawn the same way: for tests and anything that
// wants another size than the largest. The whole directory is checked as for ReadIco.
Raster ReadIcoEntry(const ByteSource& file, std::size_t index, const ReadLimits& limits = {});

// The size of the entry ReadIco would pick, from the directory and the entries' headers,
// without decoding any pixels; nullopt when the file is not a valid icon.
std::optional<PictureSize> ProbeIcoSize(const ByteSource& file);

// A colour at opacity `alpha` (0 to 255) over white, rounded to the nearest: how an icon's
// alpha channel is flattened, for DIB and PNG entries alike.
inline std::uint8_t IconOverWhite(unsigned value, unsigned alpha) {
  return std::uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}
