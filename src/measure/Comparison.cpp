#include "measure/Comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "measure/Luma.h"
#include "measure/VectorClones.h"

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

namespace {

// The loops below are kept apart and simple, so that each vectorises. Partial sums run over
// blocks of 4096 pixels in 32 bits (4096 x 255^2 < 2^32).
constexpr std::size_t kBlock = 4096;

struct LumaSums {
  std::uint64_t sse = 0;
  std::uint64_t differing = 0;
  int max_diff = 0;
};

ZT_VECTOR_CLONES
LumaSums SumLumas(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  LumaSums sums;
  for (std::size_t start = 0; start < count; start += kBlock) {
    const std::size_t end = std::min(count, start + kBlock);
    std::uint32_t sse = 0, differing = 0;
    std::uint8_t max_diff = 0;
    for (std::size_t i = start; i < end; ++i) {
      const int d = int{a[i]} - int{b[i]};
      sse += std::uint32_t(d * d);
      differing += a[i] != b[i];
      const auto magnitude = std::uint8_t(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
      max_diff = magnitude > max_diff ? magnitude : max_diff;
    }
    sums.sse += sse;
    sums.differing += differing;
    sums.max_diff = std::max<int>(sums.max_diff, max_diff);
  }
  return sums;
}

ZT_VECTOR_CLONES
void SumChannels(const Colour* a, const Colour* b, std::size_t count, std::uint64_t* sse) {
  for (std::size_t start = 0; start < count; start += kBlock) {
    const std::size_t end = std::min(count, start + kBlock);
    std::uint32_t red = 0, green = 0, blue = 0;
    for (std::size_t i = start; i < end; ++i) {
      const int dr = int(a[i] & 0xFFu) - int(b[i] & 0xFFu);
      const int dg = int((a[i] >> 8) & 0xFFu) - int((b[i] >> 8) & 0xFFu);
      const int db = int((a[i] >> 16) & 0xFFu) - int((b[i] >> 16) & 0xFFu);
      red += std::uint32_t(dr * dr);
      green += std::uint32_t(dg * dg);
      blue += std::uint32_t(db * db);
    }
    sse[0] += red;
    sse[1] += green;
    sse[2] += blue;
  }
}

}  // namespace

void RowComparison::AddLumaRow(const std::uint8_t* reference_lumas,
                               const std::uint8_t* distorted_lumas, const Colour* reference,
                               const Colour* distorted) {
  const std::size_t width = figures_.width;
  const LumaSums sums = SumLumas(reference_lumas, distorted_lumas, width);
  figures_.sse += sums.sse;
  figures_.differing += sums.differing;
  figures_.max_diff = std::max(figures_.max_diff, sums.max_diff);
  SumChannels(reference, distorted, width, figures_.channel_sse.data());
}
