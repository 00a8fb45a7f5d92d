#pragma once

#include <cstdint>
#include <vector>

#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// The fuzz targets' memory budget for one picture. Headers may legally describe rasters of
// gigabytes from a few bytes of RLE; the readers refuse anything above the budget with "Out of
// memory" before allocating, so such inputs exercise that refusal instead of the allocator.
inline ReadLimits FuzzLimits() {
  ReadLimits limits;
  limits.max_raster_bytes = 16u << 20;
  return limits;
}

// Reads back a few rows and pixels through the raster's public paths, so that a raster whose
// size and stride disagree shows up under the sanitizers.
inline std::uint64_t Touch(const Raster& raster) {
  if (raster.Width() == 0 || raster.Height() == 0) return 0;
  std::vector<Colour> row(static_cast<std::size_t>(raster.Width()));
  std::uint64_t sum = 0;
  for (int y : {0, raster.Height() / 2, raster.Height() - 1}) {
    raster.ReadRow(y, row.data());
    sum += row.front() + row.back() + raster.PixelAt(raster.Width() - 1, y);
  }
  return sum;
}
