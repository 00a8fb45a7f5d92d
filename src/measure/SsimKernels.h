#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The SSIM engine's two passes (see SsimLanes.inc), in one copy per instruction set. Every copy
// gives the same bits; the engine runs the fastest this processor has. Both passes work in the
// copy's whole vectors (up to 8 lanes) and so run past `count`: the callers leave room.
struct SsimKernel {
  const char* name;
  // Reads and writes up to 7 columns past `count`.
  void (*column_sums)(const std::uint16_t* const* x, const std::uint16_t* const* y,
                      std::size_t first, std::size_t count, const double* weights,
                      double* const* sums);
  // Reads up to 17 sums and writes up to 7 values past `count`; writes the
  // contrast-structure terms to `cs` too unless it is null.
  void (*window_values)(const double* const* sums, std::size_t count, const double* weights,
                        double c1, double c2, double* values, double* cs);
};

// The copies this processor runs, fastest first; the portable one is always last.
const std::vector<SsimKernel>& SsimKernels();
