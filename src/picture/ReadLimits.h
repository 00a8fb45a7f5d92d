#pragma once

#include <cstdint>

// How much memory a reader may claim for one picture's raster. A header that describes a raster
// above it is refused with "Out of memory" before anything is allocated. The default is the
// machine's physical memory, which never binds before the process's MemoryBudget does: every
// raster is also charged to that one account, shared by all pictures. Tests and the fuzz
// targets pass a smaller limit per call.
struct ReadLimits {
  std::uint64_t max_raster_bytes = PhysicalMemoryBytes();
  // The most pixels a metafile is played at: 2^27 pixels are 512 MB at 4 bytes each, about
  // what a 32-bit Windows process could still find in one piece for a bitmap, and about a
  // second of clearing and drawing on an ordinary machine. Beyond it the load fails with
  // "Out of memory".
  std::uint64_t max_metafile_pixels = 1ull << 27;

  static std::uint64_t PhysicalMemoryBytes();
};
