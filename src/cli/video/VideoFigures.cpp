#include "cli/video/VideoFigures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Little-endian 16-bit samples. A square fits 32 bits; below 13 bits (4095^2 x 256 < 2^32)
// partial sums over 256 samples do too, so that the loop works in 32-bit lanes, as for bytes.
ZT_VECTOR_CLONES
std::uint64_t SseOfWords(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t count,
                         int bits) {
  std::uint64_t total = 0;
  if (bits <= 12) {
    for (std::uint64_t start = 0; start < count; start += 256) {
      const std::uint64_t end = std::min(count, start + 256);
      std::uint32_t block = 0;
      for (std::uint64_t i = start; i < end; ++i) {
        const int x = a[2 * i] | (a[2 * i + 1] << 8);
        const int y = b[2 * i] | (b[2 * i + 1] << 8);
        const int d = x - y;
        block += std::uint32_t(d * d);
      }
      total += block;
    }
    return total;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t x = a[2 * i] | (a[2 * i + 1] << 8);
    const std::uint32_t y = b[2 * i] | (b[2 * i + 1] << 8);
    const std::uint32_t d = x > y ? x - y : y - x;
    total += d * d;
  }
  return total;
}

// The SSIM sums of Y's windows whose top rows are [first, last), on the caller's thread.
SsimSum SsimOfRows(const VideoGeometry& geometry, const std::uint8_t* reference,
                   const std::uint8_t* distorted, std::uint64_t first, std::uint64_t last) {
  const std::uint64_t width = geometry.width;
  const std::uint64_t end = std::min<std::uint64_t>(geometry.height, last + kSsimWindow - 1);
  // 8-bit samples are kept as the bytes they are.
  const bool bytes = geometry.bits == 8;
  SsimPlane plane(width, double(geometry.Peak()), false,
                  bytes ? SsimSamples::Bytes : SsimSamples::Words);
  if (bytes && geometry.Planes() > 1) {
    // Measured in the frame, as one block: the kernels' reads past the last row of Y fall in
    // the chroma planes after it. Grey frames have nothing there, so their rows are copied.
    plane.AddBlock(std::size_t(end - first), reference + first * width, distorted + first * width,
                   width);
    return plane.Sum();
  }
  const std::uint8_t* frames[2] = {reference, distorted};
  for (std::uint64_t y = first; y < end; ++y) {
    for (int which = 0; which < 2; ++which) {
      if (bytes) {
        std::memcpy(plane.NextBytes(which), frames[which] + y * width, width);
      } else {
        std::uint16_t* row = plane.NextRow(which);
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

bool SsimFits(const VideoGeometry& geometry) {
  return geometry.width >= std::uint32_t(kSsimWindow) &&
         geometry.height >= std::uint32_t(kSsimWindow);
}

// The first of share `share`'s `count` things cut into `shares`.
std::uint64_t ShareStart(std::uint64_t count, unsigned share, unsigned shares) {
  return count * share / shares;
}

}  // namespace

void FrameSums::Add(const FrameSums& other) {
  for (std::size_t p = 0; p < sse.size(); ++p) sse[p] += other.sse[p];
  ssim.Add(other.ssim);
}

FrameSums MeasureShare(const VideoGeometry& geometry, const std::uint8_t* reference,
                       const std::uint8_t* distorted, bool ssim, unsigned share, unsigned shares) {
  FrameSums sums;
  std::uint64_t offset = 0;
  for (int plane = 0; plane < geometry.Planes(); ++plane) {
    const std::uint64_t rows = geometry.PlaneHeight(plane);
    const std::uint64_t row_bytes = geometry.PlaneWidth(plane) * geometry.BytesPerSample();
    const std::uint64_t first = ShareStart(rows, share, shares) * row_bytes;
    const std::uint64_t bytes = ShareStart(rows, share + 1, shares) * row_bytes - first;
    const std::uint8_t* a = reference + offset + first;
    const std::uint8_t* b = distorted + offset + first;
    sums.sse[std::size_t(plane)] =
        geometry.bits == 8 ? SseOfBytes(a, b, bytes) : SseOfWords(a, b, bytes / 2, geometry.bits);
    offset += geometry.PlaneBytes(plane);
  }
  if (ssim && SsimFits(geometry)) {
    const std::uint64_t tops = geometry.height - (kSsimWindow - 1);
    const std::uint64_t first = ShareStart(tops, share, shares);
    const std::uint64_t last = ShareStart(tops, share + 1, shares);
    if (first < last) sums.ssim = SsimOfRows(geometry, reference, distorted, first, last);
  }
  return sums;
}

unsigned UsefulShares(const VideoGeometry& geometry, bool ssim, unsigned wanted) {
  const std::uint64_t most = ssim && SsimFits(geometry)
                                 ? (geometry.height - (kSsimWindow - 1) + 63) / 64
                                 : (geometry.FrameBytes() + (256 << 10) - 1) / (256 << 10);
  return unsigned(std::clamp<std::uint64_t>(wanted, 1, std::max<std::uint64_t>(most, 1)));
}

FrameFigures FiguresOf(const VideoGeometry& geometry, const FrameSums& sums, bool ssim) {
  FrameFigures figures;
  figures.sse = sums.sse;
  if (ssim && SsimFits(geometry)) figures.ssim_y = sums.ssim.Mean();
  return figures;
}

FrameFigures MeasureFrame(const VideoGeometry& geometry, const std::uint8_t* reference,
                          const std::uint8_t* distorted, bool ssim) {
  return FiguresOf(geometry, MeasureShare(geometry, reference, distorted, ssim, 0, 1), ssim);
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
