#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The SSIM engine's three passes (see SsimLanes.inc), in one copy per instruction set. Every
// copy gives the same bits; the engine runs the fastest this processor has. The passes work in
// the copy's whole vectors (up to 8 lanes) and so run past `count`: the callers leave room.
struct SsimKernel {
  const char* name;
  // Four quantities of a row of a strip lie `stride` doubles apart, each aligned to 64 bytes.
  // x, y, x^2 + y^2 and x y of `count` samples, into q. Reads and writes up to 7 columns past
  // `count`.
  void (*quantities)(const std::uint16_t* x, const std::uint16_t* y, std::size_t count, double* q,
                     std::size_t stride);
  // The same of 8-bit samples.
  void (*byte_quantities)(const std::uint8_t* x, const std::uint8_t* y, std::size_t count,
                          double* q, std::size_t stride);
  // The four quantities weighed across a row: column j weighs columns j ... j + 10. Reads up to
  // 23 and writes up to 7 columns past `count`.
  void (*across)(const double* q, std::size_t count, const double* weights, double* out,
                 std::size_t stride);
  // The row of windows below rows[0 ... 10] of sums across, into totals[0] (the values) and,
  // with `cs`, totals[1] (the contrast-structure terms), each in eight parts by column. Reads
  // up to 7 columns past `count`.
  void (*down)(const double* const* rows, std::size_t stride, bool cs, std::size_t count,
               const double* weights, double c1, double c2, double (*totals)[8]);
};

// The copies this processor runs, fastest first; the portable one is always last.
const std::vector<SsimKernel>& SsimKernels();
