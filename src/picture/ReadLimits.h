#pragma once

#include <cstdint>

// How much memory a reader may claim for a picture's raster. A header that describes a raster
// above the budget is refused with "Out of memory" before anything is allocated. The default
// is the machine's physical memory: a raster that can't be held in it would be paged to death
// or killed instead of refused. Tests and the fuzz targets pass a smaller budget.
struct ReadLimits {
  std::uint64_t max_raster_bytes = PhysicalMemoryBytes();

  static std::uint64_t PhysicalMemoryBytes();
};
