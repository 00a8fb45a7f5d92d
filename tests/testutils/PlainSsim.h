#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

// The SSIM of Wang, Bovik, Sheikh and Simoncelli evaluated plainly and slowly, for tests to
// hold the engine against: for every position where an 11 x 11 window fits, the 121 weights
// g(i) g(j) (g Gaussian of sigma 1.5, normalised to sum 1) applied one by one in double
// precision, the mean of the window values taken in long double. Nothing of the engine's
// separable filtering, tiling, vectors or order of additions.
namespace testutils {

template <typename Sample>
struct BasicPlane {
  int width = 0;
  int height = 0;
  std::vector<Sample> samples;  // row after row
  Sample at(int x, int y) const {
    return samples[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};
using Plane = BasicPlane<int>;

// The means over the windows of the SSIM and of its contrast-structure term
// (2 cov + C2) / (vx + vy + C2).
struct PlainMeans {
  double ssim = 0;
  double cs = 0;
};

// Nothing for a plane narrower or lower than the window.
template <typename Sample>
std::optional<PlainMeans> PlainSsimMeans(const BasicPlane<Sample>& a, const BasicPlane<Sample>& b,
                                         double peak) {
  if (a.width < 11 || a.height < 11) return std::nullopt;
  double g[11], total = 0;
  for (int k = 0; k < 11; ++k) total += g[k] = std::exp(-double((k - 5) * (k - 5)) / 4.5);
  const double c1 = (0.01 * peak) * (0.01 * peak), c2 = (0.03 * peak) * (0.03 * peak);
  long double sum = 0, cs_sum = 0;
  for (int top = 0; top + 11 <= a.height; ++top) {
    for (int left = 0; left + 11 <= a.width; ++left) {
      double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
      for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 11; ++j) {
          const double w = (g[i] / total) * (g[j] / total);
          const double x = a.at(left + j, top + i), y = b.at(left + j, top + i);
          mx += w * x;
          my += w * y;
          xx += w * x * x;
          yy += w * y * y;
          xy += w * x * y;
        }
      }
      const double vx = xx - mx * mx, vy = yy - my * my, cov = xy - mx * my;
      sum += ((2 * mx * my + c1) * (2 * cov + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
      cs_sum += (2 * cov + c2) / (vx + vy + c2);
    }
  }
  const long double windows = (long double)(a.width - 10) * (a.height - 10);
  return PlainMeans{double(sum / windows), double(cs_sum / windows)};
}

// Nothing for a plane narrower or lower than the window.
inline std::optional<double> PlainSsim(const Plane& a, const Plane& b, double peak) {
  const std::optional<PlainMeans> means = PlainSsimMeans(a, b, peak);
  if (!means) return std::nullopt;
  return means->ssim;
}

}  // namespace testutils
