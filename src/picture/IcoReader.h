#pragma once

#include <QSize>
#include <optional>

#include "ByteSource.h"
#include "Raster.h"

// An .ico file: its largest entry drawn at its size over opaque white. Raises
// PictureError("Icon image is not valid"), or "Out of memory".
Raster ReadIco(const ByteSource& file);

// The size of the entry ReadIco would pick, from the directory alone.
std::optional<QSize> ProbeIcoSize(const ByteSource& file);
