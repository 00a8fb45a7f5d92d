#include "measure/Comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "measure/Luma.h"
#include "measure/LumaSimd.h"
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

void RowComparison::Merge(const RowComparison& other) {
  const ComparisonFigures& theirs = other.figures_;
  figures_.sse += theirs.sse;
  figures_.differing += theirs.differing;
  figures_.max_diff = std::max(figures_.max_diff, theirs.max_diff);
  for (int c = 0; c < 3; ++c) figures_.channel_sse[c] += theirs.channel_sse[c];
}

namespace {

// The sums of two packed rows.
struct PackedSums {
  std::uint64_t sse = 0;
  std::uint64_t differing = 0;
  int max_diff = 0;
  std::array<std::uint64_t, 3> channel_sse{};  // red, green, blue
};

template <ChannelOrder kOrder>
void SumPackedPortable(const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                       PackedSums& sums) {
  constexpr std::size_t kRed = kOrder == ChannelOrder::Bgr ? 2 : 0;
  for (std::size_t i = 0; i < count; ++i, a += 3, b += 3) {
    const int d = int{LumaOfPacked<kOrder>(a)} - int{LumaOfPacked<kOrder>(b)};
    sums.sse += std::uint64_t(d * d);
    sums.differing += d != 0;
    sums.max_diff = std::max(sums.max_diff, std::abs(d));
    for (std::size_t c = 0; c < 3; ++c) {
      const int dc = int{a[c]} - int{b[c]};
      // Stored channel c is red (0), green (1) or blue (2) counted from the red end.
      sums.channel_sse[c > kRed ? c - kRed : kRed - c] += std::uint64_t(dc * dc);
    }
  }
}

#ifdef ZT_HAVE_AVX2_PATH

// The total of eight 32-bit lanes.
__attribute__((target("avx2"))) inline std::uint64_t SumOfLanes(__m256i lanes) {
  alignas(32) std::uint32_t values[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  std::uint64_t total = 0;
  for (const std::uint32_t value : values) total += value;
  return total;
}

// 32 pixels of each row a round, as two groups of 16. The luminance differences go into the sum
// of squares, a count of equal ones and the largest; the channel differences, taken from the
// same 16-bit lanes the luminances are made of, into a sum of squares each. In 4096 rounds no
// 16-bit count passes 8192 and no 32-bit lane 2^31, so the lanes are emptied that often.
template <ChannelOrder kOrder>
__attribute__((target("avx2"))) void SumPackedAvx2(const std::uint8_t* a, const std::uint8_t* b,
                                                   std::size_t count, PackedSums& sums) {
  constexpr std::size_t kRoundsPerFlush = 4096;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_bytes = _mm256_set1_epi16(0xFF);
  std::size_t i = 0;
  while (i + 32 <= count) {
    __m256i sse = zero, equal = zero, largest = zero, red = zero, green = zero, blue = zero;
    const std::size_t start = i;
    for (std::size_t rounds = 0; rounds < kRoundsPerFlush && i + 32 <= count; ++rounds, i += 32) {
      for (std::size_t half = 0; half < 48 * 2; half += 48) {
        const SixteenPixels pa = LoadSixteenPixels<kOrder>(a + 3 * i + half);
        const SixteenPixels pb = LoadSixteenPixels<kOrder>(b + 3 * i + half);
        const __m256i d = _mm256_sub_epi16(LumasOf(pa), LumasOf(pb));
        sse = _mm256_add_epi32(sse, _mm256_madd_epi16(d, d));
        equal = _mm256_sub_epi16(equal, _mm256_cmpeq_epi16(d, zero));
        largest = _mm256_max_epi16(largest, _mm256_abs_epi16(d));
        const __m256i dr = _mm256_sub_epi16(_mm256_srli_epi16(pa.green_red, 8),
                                            _mm256_srli_epi16(pb.green_red, 8));
        const __m256i dg = _mm256_sub_epi16(_mm256_and_si256(pa.green_red, low_bytes),
                                            _mm256_and_si256(pb.green_red, low_bytes));
        const __m256i db = _mm256_sub_epi16(pa.blue, pb.blue);
        red = _mm256_add_epi32(red, _mm256_madd_epi16(dr, dr));
        green = _mm256_add_epi32(green, _mm256_madd_epi16(dg, dg));
        blue = _mm256_add_epi32(blue, _mm256_madd_epi16(db, db));
      }
    }
    alignas(32) std::uint16_t lanes16[16];
    sums.sse += SumOfLanes(sse);
    sums.channel_sse[0] += SumOfLanes(red);
    sums.channel_sse[1] += SumOfLanes(green);
    sums.channel_sse[2] += SumOfLanes(blue);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes16), equal);
    std::uint64_t equal_count = 0;
    for (const std::uint16_t lane : lanes16) equal_count += lane;
    sums.differing += (i - start) - equal_count;
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes16), largest);
    for (const std::uint16_t lane : lanes16) sums.max_diff = std::max<int>(sums.max_diff, lane);
  }
  SumPackedPortable<kOrder>(a + 3 * i, b + 3 * i, count - i, sums);
}

#endif

template <ChannelOrder kOrder>
void SumPacked(const std::uint8_t* a, const std::uint8_t* b, std::size_t count, PackedSums& sums) {
#ifdef ZT_HAVE_AVX2_PATH
  if (HasAvx2()) {
    SumPackedAvx2<kOrder>(a, b, count, sums);
    return;
  }
#endif
  SumPackedPortable<kOrder>(a, b, count, sums);
}

}  // namespace

void RowComparison::AddPackedRow(const std::uint8_t* reference, const std::uint8_t* distorted,
                                 ChannelOrder order) {
  PackedSums sums;
  const std::size_t width = figures_.width;
  if (order == ChannelOrder::Bgr) {
    SumPacked<ChannelOrder::Bgr>(reference, distorted, width, sums);
  } else {
    SumPacked<ChannelOrder::Rgb>(reference, distorted, width, sums);
  }
  figures_.sse += sums.sse;
  figures_.differing += sums.differing;
  figures_.max_diff = std::max(figures_.max_diff, sums.max_diff);
  for (std::size_t c = 0; c < 3; ++c) figures_.channel_sse[c] += sums.channel_sse[c];
}
