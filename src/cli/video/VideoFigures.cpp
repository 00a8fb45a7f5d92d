#include "cli/video/VideoFigures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "measure/Ssim.h"
#include "measure/VectorClones.h"

long double VideoPsnr(long double sse, long double samples, std::uint32_t peak) {
  if (sse <= 1) return 100.0L;
  const long double square = static_cast<long double>(peak) * peak;
  return 10.0L * std::log10(square / sse * samples);
}

namespace {

// Partial sums in 32 bits over blocks of 4096 samples (4096 x 255^2 < 2^32), so that the loop
// vectorises.
ZT_VECTOR_CLONES
std::uint64_t SseOfBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t count) {
  std::uint64_t total = 0;
  for (std::uint64_t start = 0; start < count; start += 4096) {
    const std::uint64_t end = std::min(count, start + 4096);
    std::uint32_t block = 0;
    for (std::uint64_t i = start; i < end; ++i) {
      const int d = int{a[i]} - int{b[i]};
      block += std::uint32_t(d * d);
    }
    total += block;
  }
  return total;
}

// Little-endian 16-bit samples; a square fits 32 bits, a sum of two does not.
ZT_VECTOR_CLONES
std::uint64_t SseOfWords(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t count) {
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const int x = a[2 * i] | (a[2 * i + 1] << 8);
    const int y = b[2 * i] | (b[2 * i + 1] << 8);
    const std::int64_t d = x - y;
    total += std::uint64_t(d * d);
  }
  return total;
}

// The SSIM sums of Y's windows whose top rows are [first, last), on the caller's thread.
SsimSum SsimOfRows(const VideoGeometry& geometry, const std::uint8_t* reference,
                   const std::uint8_t* distorted, std::uint64_t first, std::uint64_t last) {
  const std::uint64_t width = geometry.width;
  SsimPlane plane(width, double(geometry.Peak()));
  const std::uint64_t end = std::min<std::uint64_t>(geometry.height, last + kSsimWindow - 1);
  const std::uint8_t* frames[2] = {reference, distorted};
  for (std::uint64_t y = first; y < end; ++y) {
    for (int which = 0; which < 2; ++which) {
      std::uint16_t* row = plane.NextRow(which);
      if (geometry.bits == 8) {
        const std::uint8_t* samples = frames[which] + y * width;
        for (std::uint64_t x = 0; x < width; ++x) row[x] = samples[x];
      } else {
        const std::uint8_t* samples = frames[which] + 2 * y * width;
        for (std::uint64_t x = 0; x < width; ++x) {
          row[x] = std::uint16_t(samples[2 * x] | (samples[2 * x + 1] << 8));
        }
      }
    }
    plane.AddRow();
  }
  return plane.Sum();
}

}  // namespace

FrameFigures MeasureFrame(const VideoGeometry& geometry, const std::uint8_t* reference,
                          const std::uint8_t* distorted, bool ssim, unsigned threads) {
  FrameFigures figures;
  std::uint64_t offset = 0;
  for (int plane = 0; plane < geometry.Planes(); ++plane) {
    const std::uint64_t samples = geometry.PlaneSamples(plane);
    figures.sse[std::size_t(plane)] =
        geometry.bits == 8 ? SseOfBytes(reference + offset, distorted + offset, samples)
                           : SseOfWords(reference + offset, distorted + offset, samples);
    offset += geometry.PlaneBytes(plane);
  }
  if (!ssim) return figures;
  if (geometry.width < std::uint32_t(kSsimWindow) || geometry.height < std::uint32_t(kSsimWindow)) {
    return figures;  // no window fits: no SSIM
  }
  // The rows of windows in as many shares as threads, each share reading the 10 rows below it.
  const std::uint64_t tops = geometry.height - (kSsimWindow - 1);
  const unsigned shares = unsigned(std::clamp<std::uint64_t>(threads, 1, (tops + 63) / 64));
  std::vector<SsimSum> sums(shares);
  std::vector<std::thread> helpers;
  const auto share = [&](unsigned s) {
    sums[s] =
        SsimOfRows(geometry, reference, distorted, tops * s / shares, tops * (s + 1) / shares);
  };
  unsigned started = 1;
  try {
    for (; started < shares; ++started) helpers.emplace_back(share, started);
  } catch (const std::system_error&) {
    // No thread to be had: the rest is done here.
  }
  share(0);
  for (std::thread& helper : helpers) helper.join();
  for (unsigned s = started; s < shares; ++s) share(s);
  SsimSum total;
  for (const SsimSum& sum : sums) total.Add(sum);
  figures.ssim_y = total.Mean();
  return figures;
}

long double SequenceFigures::FramePsnr(const FrameFigures& frame, int plane) const {
  if (plane < 3) {
    return VideoPsnr(static_cast<long double>(frame.sse[std::size_t(plane)]),
                     static_cast<long double>(geometry_.PlaneSamples(plane)), geometry_.Peak());
  }
  std::uint64_t sse = 0, samples = 0;
  for (int p = 0; p < geometry_.Planes(); ++p) {
    sse += frame.sse[std::size_t(p)];
    samples += geometry_.PlaneSamples(p);
  }
  return VideoPsnr(static_cast<long double>(sse), static_cast<long double>(samples),
                   geometry_.Peak());
}

void SequenceFigures::Add(const FrameFigures& frame) {
  ++frames_;
  for (int plane = 0; plane < 4; ++plane) {
    const auto p = std::size_t(plane);
    if (plane < 3) {
      sse_[p] += frame.sse[p];
      sse_[3] += frame.sse[p];
    }
    const long double psnr = FramePsnr(frame, plane);
    psnr_sum_[p] += psnr;
    if (frames_ == 1 || psnr < psnr_min_[p]) {
      psnr_min_[p] = psnr;
      worst_[p] = frame.number;
    }
  }
  if (frame.ssim_y) {
    ssim_sum_ += *frame.ssim_y;
    if (ssim_frames_ == 0 || *frame.ssim_y < ssim_min_) {
      ssim_min_ = *frame.ssim_y;
      ssim_worst_ = frame.number;
    }
    ++ssim_frames_;
  }
}

SequenceFigures::Summary SequenceFigures::Plane(int plane) const {
  const auto p = std::size_t(plane);
  std::uint64_t samples = 0;
  if (plane < 3) {
    samples = geometry_.PlaneSamples(plane);
  } else {
    for (int q = 0; q < geometry_.Planes(); ++q) samples += geometry_.PlaneSamples(q);
  }
  Summary summary;
  summary.mean_psnr = frames_ == 0 ? 0 : psnr_sum_[p] / static_cast<long double>(frames_);
  summary.psnr_of_mean_mse = VideoPsnr(
      static_cast<long double>(sse_[p]),
      static_cast<long double>(samples) * static_cast<long double>(frames_), geometry_.Peak());
  summary.min_psnr = psnr_min_[p];
  summary.worst_frame = worst_[p];
  return summary;
}

SequenceFigures::SsimSummary SequenceFigures::Ssim() const {
  SsimSummary summary;
  if (ssim_frames_ != 0) {
    summary.mean = double(ssim_sum_ / static_cast<long double>(ssim_frames_));
    summary.min = ssim_min_;
    summary.worst_frame = ssim_worst_;
  }
  return summary;
}
