#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// An icon's PNG entry decoded by Qt's PNG reader and flattened over opaque white, as the icon
// reader's DIB entries are (QtReaderTable::decode_icon_png).
Raster DecodeIconPng(const std::uint8_t* data, std::size_t size, int width, int height,
                     const ReadLimits& limits);
