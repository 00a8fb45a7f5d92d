#include "Luma.h"

// The exact sum above, seen in hundredths: 100 * 2^56 * t differs from 2^56 * (30R + 59G + 11B)
// by 80R + 224G - 4B units (0.3 and 0.59 as doubles lie a hair below their decimal values,
// 0.11 a hair above). That difference is far below one hundredth, so it only decides the result
// when n = 30R + 59G + 11B is a multiple of 100: then t lies just under n / 100 exactly when
// 20R + 56G > B, and the truncation gives one less. Everything fits in 16-bit lanes: n is at
// most 25500, 20R + 56G at most 19380, and n / 100 is the high half of n * 41944 shifted by 6
// for every n below 43699.
namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZT_VECTOR_CLONES
#endif

inline std::uint8_t LumaOfChannels(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  const auto n = static_cast<std::uint16_t>(30 * r + 59 * g + 11 * b);
  const auto q = static_cast<std::uint16_t>((std::uint32_t{n} * 41944u) >> 22);
  const auto below = static_cast<std::uint16_t>((n == static_cast<std::uint16_t>(q * 100)) &
                                                (static_cast<std::uint16_t>(20 * r + 56 * g) > b));
  return static_cast<std::uint8_t>(q - below);
}

}  // namespace

ZT_VECTOR_CLONES
void LumaOfRow(const Colour* colours, std::uint8_t* lumas, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = colours[i];
    lumas[i] = LumaOfChannels(c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu);
  }
}

ZT_VECTOR_CLONES
void LumaOfBgrRow(const std::uint8_t* bgr, std::uint8_t* lumas, int count) {
  for (int i = 0; i < count; ++i) {
    lumas[i] = LumaOfChannels(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
  }
}
