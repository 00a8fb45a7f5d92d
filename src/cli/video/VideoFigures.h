#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/video/FrameSource.h"
#include "measure/Ssim.h"

// What one pair of frames comes to: each plane's sum of squared differences and, when asked,
// the SSIM of Y.
struct FrameFigures {
  std::uint64_t number = 0;  // from 1
  std::array<std::uint64_t, 3> sse{};
  std::optional<double> ssim_y;
};

// A PSNR for a sum of squares over `samples` samples of the given peak: 10 log10(peak^2 x
// samples / sse) in extended precision, and 100 when the sum is 0 or 1, as the pictures' own.
long double VideoPsnr(long double sse, long double samples, std::uint32_t peak);

// What a share of a frame's rows comes to. The shares' sums add up, in any order, to the same
// bits as the whole frame's: whole numbers, and SSIM sums in fixed point.
struct FrameSums {
  std::array<std::uint64_t, 3> sse{};
  SsimSum ssim;
  void Add(const FrameSums& other);
};

// The sums of share `share` of `shares` of two frames of `geometry`, each laid out as
// FrameSource gives it: each plane's squared differences over its share of the plane's rows,
// and with `ssim` the SSIM of Y's windows whose top rows are its share of those rows (reading
// the 10 rows below them). Shares are cut at rows, so that any number of them is exact.
FrameSums MeasureShare(const VideoGeometry& geometry, const std::uint8_t* reference,
                       const std::uint8_t* distorted, bool ssim, unsigned share, unsigned shares);

// Shares worth cutting a frame into for `wanted` threads: with SSIM, each share's own rows of
// windows at least 64 (it also reads the 10 below them); without, at least 256 KiB of each frame.
unsigned UsefulShares(const VideoGeometry& geometry, bool ssim, unsigned wanted);

// The figures of a frame whose shares add up to `sums`.
FrameFigures FiguresOf(const VideoGeometry& geometry, const FrameSums& sums, bool ssim);

// Measures two frames whole, on the caller's thread.
FrameFigures MeasureFrame(const VideoGeometry& geometry, const std::uint8_t* reference,
                          const std::uint8_t* distorted, bool ssim);

// The sequence so far: per plane (and pooled over the planes, weighted by their sizes) the mean
// of the frames' PSNRs, the PSNR of the mean squared difference, the lowest and its frame.
class SequenceFigures {
 public:
  explicit SequenceFigures(const VideoGeometry& geometry) : geometry_(geometry) {}
  void Add(const FrameFigures& frame);

  std::uint64_t Frames() const { return frames_; }
  // Plane 0, 1, 2 (Y, U, V) or 3 (all planes pooled).
  long double FramePsnr(const FrameFigures& frame, int plane) const;
  struct Summary {
    long double mean_psnr = 0;
    long double psnr_of_mean_mse = 0;
    long double min_psnr = 0;
    std::uint64_t worst_frame = 0;
  };
  Summary Plane(int plane) const;
  struct SsimSummary {
    std::optional<double> mean;  // nothing for frames smaller than the window
    double min = 0;
    std::uint64_t worst_frame = 0;
  };
  SsimSummary Ssim() const;

 private:
  __extension__ typedef unsigned __int128 Total;
  VideoGeometry geometry_;
  std::uint64_t frames_ = 0;
  std::array<Total, 4> sse_{};
  std::array<long double, 4> psnr_sum_{};
  std::array<long double, 4> psnr_min_{};
  std::array<std::uint64_t, 4> worst_{};
  long double ssim_sum_ = 0;
  std::uint64_t ssim_frames_ = 0;
  double ssim_min_ = 0;
  std::uint64_t ssim_worst_ = 0;
};
