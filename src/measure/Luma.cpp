#include "Luma.h"

// The exact sum above, seen in hundredths: 100 * 2^56 * t differs from 2^56 * (30R + 59G + 11B)
// by 80R + 224G - 4B units (0.3 and 0.59 as doubles lie a hair below their decimal values,
// 0.11 a hair above). That difference is far below one hundredth, so it only decides the result
// when n = 30R + 59G + 11B is a multiple of 100: then t lies just under n / 100 exactly when
// 20R + 56G > B, and the truncation gives one less. Everything fits in 32-bit lanes.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void LumaOfRow(const Colour* colours, std::uint8_t* lumas, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = colours[i];
    const std::uint32_t r = c & 0xFFu;
    const std::uint32_t g = (c >> 8) & 0xFFu;
    const std::uint32_t b = (c >> 16) & 0xFFu;
    const std::uint32_t n = 30 * r + 59 * g + 11 * b;  // at most 25500
    const std::uint32_t q = (n * 5243u) >> 19;         // n / 100 for every n below 43699
    const std::uint32_t below = (n == q * 100) & (20 * r + 56 * g > b);
    lumas[i] = static_cast<std::uint8_t>(q - below);
  }
}
