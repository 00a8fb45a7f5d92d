#include "measure/Comparison.h"

#include <cmath>
#include <cstdlib>

#include "measure/Luma.h"

long double PsnrOf(std::uint64_t sse, std::uint64_t width, std::uint64_t height) {
  if (sse <= 1) return 100.0L;
  // In extended precision and in this order: 65025 / SSE, times W, times H, log10, times 10.
  long double ratio = 65025.0L / static_cast<long double>(sse);
  ratio *= static_cast<long double>(width);
  ratio *= static_cast<long double>(height);
  return 10.0L * std::log10(ratio);
}

double ComparisonFigures::Mse() const {
  const long double pixels = static_cast<long double>(width) * static_cast<long double>(height);
  return pixels == 0 ? 0.0 : static_cast<double>(static_cast<long double>(sse) / pixels);
}

void RowComparison::AddRow(const Colour* reference, const Colour* distorted) {
  const std::size_t width = figures_.width;
  for (auto& lumas : lumas_) {
    if (lumas.size() < width) lumas.resize(width);
  }
  LumaOfRow(reference, lumas_[0].data(), int(width));
  LumaOfRow(distorted, lumas_[1].data(), int(width));
  AddLumaRow(lumas_[0].data(), lumas_[1].data(), reference, distorted);
}

void RowComparison::AddLumaRow(const std::uint8_t* reference_lumas,
                               const std::uint8_t* distorted_lumas, const Colour* reference,
                               const Colour* distorted) {
  const std::size_t width = figures_.width;
  std::uint64_t sse = 0, differing = 0;
  std::uint64_t channel_sse[3] = {0, 0, 0};
  int max_diff = figures_.max_diff;
  for (std::size_t x = 0; x < width; ++x) {
    const int d = int{reference_lumas[x]} - int{distorted_lumas[x]};
    sse += std::uint64_t(d * d);
    differing += d != 0;
    const int magnitude = std::abs(d);
    if (magnitude > max_diff) max_diff = magnitude;
    const Colour a = reference[x];
    const Colour b = distorted[x];
    for (int c = 0; c < 3; ++c) {
      const int dc = int((a >> (8 * c)) & 0xFFu) - int((b >> (8 * c)) & 0xFFu);
      channel_sse[c] += std::uint64_t(dc * dc);
    }
  }
  figures_.sse += sse;
  figures_.differing += differing;
  figures_.max_diff = max_diff;
  for (int c = 0; c < 3; ++c) figures_.channel_sse[c] += channel_sse[c];
}
