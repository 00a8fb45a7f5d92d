#pragma once

// The luminance formula of Luma.h over whole vectors of packed pixels, for the row kernels of
// the measurement and of the command line's figures. Internal to the measure library.

#include <cstdint>

#include "measure/Luma.h"

// The exact sum of Luma.h, seen in hundredths: 100 * 2^56 * t differs from
// 2^56 * (30R + 59G + 11B) by 80R + 224G - 4B units (0.3 and 0.59 as doubles lie a hair below
// their decimal values, 0.11 a hair above). That difference is far below one hundredth, so it
// only decides the result when n = 30R + 59G + 11B is a multiple of 100: then t lies just under
// n / 100 exactly when 20R + 56G > B, and the truncation gives one less. Taking (n - 1) / 100
// wherever t falls short gives exactly that, since n - 1 only crosses a hundred when n is a
// multiple of it. Everything fits in 16-bit lanes: n is at most 25500, 20R + 56G at most 19380,
// and m / 100 is the high half of m * 41944 shifted by 6 for every m below 43699.
inline std::uint8_t LumaOfChannels(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  const auto n = static_cast<std::uint16_t>(30 * r + 59 * g + 11 * b);
  const auto short_of = static_cast<std::uint16_t>(static_cast<std::uint16_t>(20 * r + 56 * g) > b);
  const auto adjusted = static_cast<std::uint16_t>(n - short_of);
  return static_cast<std::uint8_t>((std::uint32_t{adjusted} * 41944u) >> 22);
}

// The luminance of the pixel whose three bytes start at p.
template <ChannelOrder kOrder>
inline std::uint8_t LumaOfPacked(const std::uint8_t* p) {
  return kOrder == ChannelOrder::Bgr ? LumaOfChannels(p[2], p[1], p[0])
                                     : LumaOfChannels(p[0], p[1], p[2]);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define ZT_HAVE_AVX2_PATH 1
#include <immintrin.h>

// 16 pixels starting at p, their channels widened to 16-bit lanes: pixels 0-7 in the low
// 128-bit half, 8-15 in the high. Reads exactly the 48 bytes of the 16 pixels: each half takes
// 8 pixels (24 bytes, read as two overlapping 16-byte loads) and shuffles them into green-red
// byte pairs (green in the low byte) and blue-zero pairs, whatever the order in memory.
struct SixteenPixels {
  __m256i green_red;
  __m256i blue;
};

template <ChannelOrder kOrder>
__attribute__((target("avx2"))) inline SixteenPixels LoadSixteenPixels(const std::uint8_t* p) {
  constexpr bool kBgr = kOrder == ChannelOrder::Bgr;
  // Within the low load, pixel i (0-4) starts at 3i; pixels 5-7 are taken from the high load,
  // 8 bytes further on, where pixel i starts at 3i - 8.
  const __m128i gr_low =
      kBgr ? _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1, -1, -1)
           : _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1);
  const __m128i gr_high =
      kBgr ? _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 9, 11, 12, 14, 15)
           : _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 7, 11, 10, 14, 13);
  const __m128i b_low =
      kBgr ? _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1)
           : _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b_high =
      kBgr ? _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1)
           : _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1);
  const __m256i low = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), 1);
  const __m256i high = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
  return {_mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_broadcastsi128_si256(gr_low)),
                          _mm256_shuffle_epi8(high, _mm256_broadcastsi128_si256(gr_high))),
          _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_broadcastsi128_si256(b_low)),
                          _mm256_shuffle_epi8(high, _mm256_broadcastsi128_si256(b_high)))};
}

// Their 16-bit luminances. One multiply-add of the green-red pairs by signed byte weights gives
// 59G + 30R, another 56G + 20R; with 11B beside them that is n, and the test 56G + 20R > B of
// which side of n / 100 the exact sum falls.
__attribute__((target("avx2"))) inline __m256i LumasOf(const SixteenPixels& pixels) {
  const __m256i weights_n = _mm256_set1_epi16(static_cast<short>(59 | (30 << 8)));
  const __m256i weights_side = _mm256_set1_epi16(static_cast<short>(56 | (20 << 8)));
  const __m256i eleven = _mm256_set1_epi16(11);
  const __m256i reciprocal = _mm256_set1_epi16(static_cast<short>(41944));
  const __m256i n = _mm256_add_epi16(_mm256_maddubs_epi16(pixels.green_red, weights_n),
                                     _mm256_mullo_epi16(pixels.blue, eleven));
  // Where t falls short of n / 100, n - 1 truncates to the same luminance when n is no
  // multiple of 100 and to one less when it is: no separate test for the multiple needed.
  const __m256i short_of =
      _mm256_cmpgt_epi16(_mm256_maddubs_epi16(pixels.green_red, weights_side), pixels.blue);
  const __m256i adjusted = _mm256_add_epi16(n, short_of);  // short_of is all ones: -1
  return _mm256_srli_epi16(_mm256_mulhi_epu16(adjusted, reciprocal), 6);
}

// The 16-bit luminances of the 16 pixels starting at p.
template <ChannelOrder kOrder>
__attribute__((target("avx2"))) inline __m256i SixteenLumas(const std::uint8_t* p) {
  return LumasOf(LoadSixteenPixels<kOrder>(p));
}

// Whether the processor runs the AVX2 paths; asked once.
inline bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif
