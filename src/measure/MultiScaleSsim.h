#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/RowBlockWorkers.h"
#include "measure/Ssim.h"

// The multi-scale SSIM of Wang, Simoncelli and Bovik (2003), over five scales. Scale 1 is the
// picture; scale j + 1 is scale j averaged over 2 x 2 blocks that start at the top-left
// corner, a last odd row or column left out (floor(n / 2) on each side). At each scale the
// windows of SsimPlane give cs_j, the mean of (2 sigma_xy + C2) / (sigma_x^2 + sigma_y^2 + C2),
// and at scale 5 the mean SSIM; then
//   MS-SSIM = cs_1^0.0448 cs_2^0.2856 cs_3^0.3001 cs_4^0.2363 ssim_5^0.1333,
// a mean below 0 counting as 0 (a fractional power of a negative number has no real value).
// A picture whose scale 5 is narrower or lower than the window (a side under 176) has none.
//
// Exact without fractions: scale j keeps the sum of the 4^(j-1) pixels each of its samples
// averages, not their mean, and is measured with the peak 255 x 4^(j-1). Every mean, variance
// and covariance of a window then comes out 4^(j-1) or its square times that of the averages,
// and so do C1 and C2 (they go with the peak's square): every fraction of the definition is
// the same number. The sums stay whole and at scale 5 reach at most 255 x 256 = 65280, which
// SsimPlane's 16-bit rows hold.
//
// The finest scale, which holds three quarters of the windows, is measured on worker threads in
// blocks of rows, as BlockedRowSsim measures its planes; the coarser ones on the caller's thread
// as the rows come.
class MultiScaleSsim {
 public:
  static constexpr int kScales = 5;
  static const std::array<double, kScales>& Weights();

  // Up to `threads` workers for the finest scale; with none, every scale on the caller's
  // thread.
  explicit MultiScaleSsim(std::size_t width, unsigned threads = RowBlockWorkers::DefaultThreads());

  // The next row of each picture's 8-bit luminances, width of each, from the top down (the
  // blocks start at the top edge).
  void AddRow(const std::uint8_t* reference, const std::uint8_t* distorted);
  // After the last row: the MS-SSIM, or nothing for a picture too small for it.
  std::optional<double> Value();

 private:
  // One scale: its plane, and a row of each picture that waits for the next to be averaged
  // with it into the scale below.
  struct Scale {
    SsimPlane plane;
    std::vector<std::uint16_t> pending[2];
    bool has_pending = false;
  };

  // Takes the next row of scale s (`rows`, width of each picture's samples): keeps it aside, or
  // averages it with the one kept into the next scale's plane and passes that on.
  template <typename Sample>
  void Downsample(std::size_t s, const Sample* const* rows);

  std::vector<Scale> scales_;
  // The finest scale's sums, one a worker; its plane above stays unused while they run.
  std::vector<SsimPlane> finest_;
  // Declared last, so that its workers end before the sums they add to go.
  std::optional<RowBlockWorkers> workers_;
};
