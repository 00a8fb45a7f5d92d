#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "testutils/PlainSsim.h"

// The multi-scale SSIM of Wang, Simoncelli and Bovik (2003) evaluated plainly, for tests to
// hold the engine against: each scale the mean of 2 x 2 blocks of the one above, in double
// precision (no sums standing for means, no rows streamed), then PlainSsimMeans at each scale
// with the peak 255.
namespace testutils {

inline BasicPlane<double> HalvedByAveraging(const BasicPlane<double>& p) {
  BasicPlane<double> half{p.width / 2, p.height / 2, {}};
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) {
      half.samples.push_back((p.at(2 * x, 2 * y) + p.at(2 * x + 1, 2 * y) + p.at(2 * x, 2 * y + 1) +
                              p.at(2 * x + 1, 2 * y + 1)) /
                             4);
    }
  }
  return half;
}

// Nothing for a picture whose fifth scale is narrower or lower than the window.
inline std::optional<double> PlainMsSsim(const Plane& a, const Plane& b) {
  constexpr double kWeights[5] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
  BasicPlane<double> scale[2] = {{a.width, a.height, {a.samples.begin(), a.samples.end()}},
                                 {b.width, b.height, {b.samples.begin(), b.samples.end()}}};
  double value = 1;
  for (int s = 0; s < 5; ++s) {
    if (s > 0) {
      for (auto& plane : scale) plane = HalvedByAveraging(plane);
    }
    const std::optional<PlainMeans> means = PlainSsimMeans(scale[0], scale[1], 255);
    if (!means) return std::nullopt;
    const double term = s < 4 ? means->cs : means->ssim;
    value *= std::pow(std::max(term, 0.0), kWeights[s]);
  }
  return value;
}

}  // namespace testutils
