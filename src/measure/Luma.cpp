#include "measure/Luma.h"

#include <cstddef>

#include "measure/LumaSimd.h"
#include "measure/VectorClones.h"

ZT_VECTOR_CLONES
void LumaOfRow(const Colour* colours, std::uint8_t* lumas, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = colours[i];
    lumas[i] = LumaOfChannels(c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu);
  }
}

namespace {

ZT_VECTOR_CLONES
void LumaOfBgrRowPortable(const std::uint8_t* bgr, std::uint8_t* lumas, int count) {
  for (int i = 0; i < count; ++i) {
    lumas[i] = LumaOfChannels(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
  }
}

std::uint64_t LumaSseOfBgrRowsPortable(const std::uint8_t* a, const std::uint8_t* b,
                                       std::size_t count) {
  std::uint64_t sse = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int d = int{LumaOfPacked<ChannelOrder::Bgr>(a + 3 * i)} -
                  int{LumaOfPacked<ChannelOrder::Bgr>(b + 3 * i)};
    sse += std::uint64_t(d * d);
  }
  return sse;
}

#ifdef ZT_HAVE_AVX2_PATH

// LumaOfBgrRow with AVX2, 32 pixels a round.
__attribute__((target("avx2"))) void LumaOfBgrRowAvx2(const std::uint8_t* bgr, std::uint8_t* lumas,
                                                      int count) {
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i first = SixteenLumas<ChannelOrder::Bgr>(bgr + 3 * std::size_t(i));
    const __m256i second = SixteenLumas<ChannelOrder::Bgr>(bgr + 3 * std::size_t(i) + 48);
    // Packing works per lane: pixels 0-7, 16-23 | 8-15, 24-31; the permute restores order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumas + i), packed);
  }
  LumaOfBgrRowPortable(bgr + 3 * std::size_t(i), lumas + i, count - i);
}

// LumaSseOfBgrRows with AVX2, 16 pixels of each row a round. The squares of a round add up to
// at most 2 x 255^2 in each 32-bit lane, so the lanes are emptied into the total every 8192
// rounds, well before they could overflow.
__attribute__((target("avx2"))) std::uint64_t LumaSseOfBgrRowsAvx2(const std::uint8_t* a,
                                                                   const std::uint8_t* b,
                                                                   std::size_t count) {
  constexpr std::size_t kRoundsPerFlush = 8192;
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i + 16 <= count) {
    __m256i sums = _mm256_setzero_si256();
    for (std::size_t rounds = 0; rounds < kRoundsPerFlush && i + 16 <= count; ++rounds, i += 16) {
      const __m256i d = _mm256_sub_epi16(SixteenLumas<ChannelOrder::Bgr>(a + 3 * i),
                                         SixteenLumas<ChannelOrder::Bgr>(b + 3 * i));
      sums = _mm256_add_epi32(sums, _mm256_madd_epi16(d, d));
    }
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    for (const std::uint32_t lane : lanes) total += lane;
  }
  return total + LumaSseOfBgrRowsPortable(a + 3 * i, b + 3 * i, count - i);
}

#endif

}  // namespace

void LumaOfBgrRow(const std::uint8_t* bgr, std::uint8_t* lumas, int count) {
#ifdef ZT_HAVE_AVX2_PATH
  if (HasAvx2()) {
    LumaOfBgrRowAvx2(bgr, lumas, count);
    return;
  }
#endif
  LumaOfBgrRowPortable(bgr, lumas, count);
}

std::uint64_t LumaSseOfBgrRows(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
#ifdef ZT_HAVE_AVX2_PATH
  if (HasAvx2()) return LumaSseOfBgrRowsAvx2(a, b, count);
#endif
  return LumaSseOfBgrRowsPortable(a, b, count);
}
