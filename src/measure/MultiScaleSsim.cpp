#include "measure/MultiScaleSsim.h"

#include <algorithm>
#include <cmath>

const std::array<double, MultiScaleSsim::kScales>& MultiScaleSsim::Weights() {
  // The weights of Wang, Simoncelli and Bovik (2003), finest scale first.
  static const std::array<double, kScales> weights = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
  return weights;
}

MultiScaleSsim::MultiScaleSsim(std::size_t width) {
  scales_.reserve(kScales);
  double peak = 255;
  for (int s = 0; s < kScales; ++s, width /= 2, peak *= 4) {
    Scale& scale = scales_.emplace_back(Scale{SsimPlane(width, peak, true), {}, false});
    if (s + 1 < kScales) {
      for (auto& row : scale.pending) row.assign(width, 0);
    }
  }
}

void MultiScaleSsim::AddRow(const std::uint8_t* reference, const std::uint8_t* distorted) {
  SsimPlane& plane = scales_[0].plane;
  const std::uint8_t* rows[2] = {reference, distorted};
  for (int which = 0; which < 2; ++which) {
    std::copy(rows[which], rows[which] + plane.Width(), plane.NextRow(which));
  }
  AddScaleRow(0);
}

void MultiScaleSsim::AddScaleRow(std::size_t s) {
  Scale& scale = scales_[s];
  const std::size_t width = scale.plane.Width();
  if (s + 1 == scales_.size()) {
    scale.plane.AddRow();
    return;
  }
  if (!scale.has_pending) {
    // Kept aside before the plane takes the row: its ring moves on.
    for (int which = 0; which < 2; ++which) {
      const std::uint16_t* row = scale.plane.NextRow(which);
      std::copy(row, row + width, scale.pending[which].data());
    }
    scale.has_pending = true;
    scale.plane.AddRow();
    return;
  }
  // The second row of a block: each sample of the scale below is the sum of two of this row
  // and the two above them.
  SsimPlane& below = scales_[s + 1].plane;
  for (int which = 0; which < 2; ++which) {
    const std::uint16_t* upper = scale.pending[which].data();
    const std::uint16_t* lower = scale.plane.NextRow(which);
    std::uint16_t* out = below.NextRow(which);
    for (std::size_t x = 0; x < below.Width(); ++x) {
      out[x] = std::uint16_t(upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1]);
    }
  }
  scale.has_pending = false;
  scale.plane.AddRow();
  AddScaleRow(s + 1);
}

std::optional<double> MultiScaleSsim::Value() const {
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
