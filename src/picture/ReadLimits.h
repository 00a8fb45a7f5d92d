#pragma once

#include <cstdint>

// How much memory a reader may claim for one picture's raster. A header that describes a raster
// above it is refused with "Out of memory" before anything is allocated. The default is the
// machine's physical memory, which never binds before the process's MemoryBudget does: every
// raster is also charged to that one account, shared by all pictures. Tests and the fuzz
// targets pass a smaller limit per call.
struct ReadLimits {
  std::uint64_t max_raster_bytes = PhysicalMemoryBytes();

  static std::uint64_t PhysicalMemoryBytes();
};
