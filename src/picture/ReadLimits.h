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
  // The most pixels an RLE bitmap may leave undefined (skipped by its end-of-line, delta and
  // end-of-bitmap escapes: the file does not hold them) beyond as many as it codes. A few bytes
  // of escapes stand for a picture of any size; the window reads such a picture as the format
  // allows, with index 0 where nothing was drawn, while the command line, which prints a
  // number only for a picture read whole, refuses one that is mostly made up (kMostMadeUp).
  std::uint64_t max_rle_skipped_pixels = ~std::uint64_t{0};
  static constexpr std::uint64_t kMostMadeUp = std::uint64_t{1} << 24;

  static std::uint64_t PhysicalMemoryBytes();
};
