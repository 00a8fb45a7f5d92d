#pragma once

#include <QSize>
#include <optional>

#include "ByteSource.h"
#include "Raster.h"

// An enhanced (.emf) or old-style (.wmf) metafile played at its natural size over opaque
// white. Raises PictureError("Metafile is not valid"), or "Out of memory".
Raster RenderEmf(const ByteSource& file);
Raster RenderWmf(const ByteSource& file);

// The natural size from the header alone.
std::optional<QSize> ProbeEmfSize(const ByteSource& file);
std::optional<QSize> ProbeWmfSize(const ByteSource& file);
