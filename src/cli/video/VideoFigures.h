#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/video/FrameSource.h"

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

// Measures two frames of `geometry`, each laid out as FrameSource gives it. The SSIM's rows are
// shared out over up to `threads` threads.
FrameFigures MeasureFrame(const VideoGeometry& geometry, const std::uint8_t* reference,
                          const std::uint8_t* distorted, bool ssim, unsigned threads);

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
