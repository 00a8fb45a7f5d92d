#include "measure/MultiScaleSsim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The finest scale's blocks, as BlockedRowSsim's: at most this much together, at least 32 rows
// and at most 256 besides the 10 each shares with the next.
constexpr std::size_t kBlocksBytes = std::size_t(16) << 20;
constexpr std::size_t kLeastBlockRows = 32;
constexpr std::size_t kMostBlockRows = 256;

// A row of a block: the reference's luminances, then the distorted's, then room for the 7 bytes
// the kernels read past a row, so that the block is measured where it lies.
std::size_t RowBytes(std::size_t width) { return (2 * width + 7 + 7) / 8 * 8; }

}  // namespace

const std::array<double, MultiScaleSsim::kScales>& MultiScaleSsim::Weights() {
  // The weights of Wang, Simoncelli and Bovik (2003), finest scale first.
  static const std::array<double, kScales> weights = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
  return weights;
}

MultiScaleSsim::MultiScaleSsim(std::size_t width, unsigned threads) {
  scales_.reserve(kScales);
  double peak = 255;
  for (int s = 0; s < kScales; ++s, peak *= 4) {
    const std::size_t scale_width = width >> s;
    // The finest scale's samples are the luminances themselves, bytes.
    const SsimSamples samples = s == 0 ? SsimSamples::Bytes : SsimSamples::Words;
    Scale& scale =
        scales_.emplace_back(Scale{SsimPlane(scale_width, peak, true, samples), {}, false});
    if (s + 1 < kScales) {
      for (auto& row : scale.pending) row.assign(scale_width, 0);
    }
  }
  if (threads == 0 || width < std::size_t(kSsimWindow)) return;
  finest_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t)
    finest_.emplace_back(width, 255.0, true, SsimSamples::Bytes);
  workers_.emplace(RowBytes(width), std::size_t(kSsimWindow - 1), threads, kLeastBlockRows,
                   kMostBlockRows, kBlocksBytes,
                   [this, width](std::size_t worker, const std::uint8_t* rows, std::size_t count) {
                     finest_[worker].AddBlock(count, rows, rows + width, RowBytes(width));
                   });
  if (!workers_->Running()) {
    workers_.reset();
    finest_.clear();
  }
}

void MultiScaleSsim::AddRow(const std::uint8_t* reference, const std::uint8_t* distorted) {
  const std::size_t width = scales_[0].plane.Width();
  if (workers_) {
    std::uint8_t* row = workers_->NextRow();
    std::memcpy(row, reference, width);
    std::memcpy(row + width, distorted, width);
    workers_->AddRow();
  } else {
    SsimPlane& plane = scales_[0].plane;
    std::memcpy(plane.NextBytes(0), reference, width);
    std::memcpy(plane.NextBytes(1), distorted, width);
    plane.AddRow();
  }
  const std::uint8_t* rows[2] = {reference, distorted};
  Downsample(0, rows);
}

template <typename Sample>
void MultiScaleSsim::Downsample(std::size_t s, const Sample* const* rows) {
  if (s + 1 == scales_.size()) return;
  Scale& scale = scales_[s];
  if (!scale.has_pending) {
    for (int which = 0; which < 2; ++which) {
      std::copy(rows[which], rows[which] + scale.plane.Width(), scale.pending[which].data());
    }
    scale.has_pending = true;
    return;
  }
  // The second row of a block: each sample of the scale below is the sum of two of this row
  // and the two above them.
  SsimPlane& below = scales_[s + 1].plane;
  for (int which = 0; which < 2; ++which) {
    const std::uint16_t* upper = scale.pending[which].data();
    const Sample* lower = rows[which];
    std::uint16_t* out = below.NextRow(which);
    for (std::size_t x = 0; x < below.Width(); ++x) {
      out[x] = std::uint16_t(upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1]);
    }
  }
  scale.has_pending = false;
  // Passed on before the plane takes the row: its ring then moves on.
  const std::uint16_t* next[2] = {below.NextRow(0), below.NextRow(1)};
  Downsample(s + 1, next);
  below.AddRow();
}

std::optional<double> MultiScaleSsim::Value() {
  if (workers_) {
    workers_->Finish();
    workers_.reset();
    for (const SsimPlane& share : finest_) scales_[0].plane.Merge(share);
    finest_.clear();
  }
  const SsimPlane& coarsest = scales_.back().plane;
  // Every finer scale is at least as large, so it has windows whenever the coarsest has.
  if (coarsest.Sum().Windows() == 0) return std::nullopt;
  double value = 1;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const SsimSum& sum =
        s + 1 < scales_.size() ? scales_[s].plane.ContrastStructureSum() : scales_[s].plane.Sum();
    value *= std::pow(std::max(*sum.Mean(), 0.0), Weights()[s]);
  }
  return value;
}
