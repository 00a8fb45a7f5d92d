#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "measure/Luma.h"

namespace {

static_assert(sizeof(long double) >= 10, "x87 extended precision expected");

long double FromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;  // widened without change
}

// The luminance as the original arithmetic has it: extended precision, this grouping.
std::uint8_t ExtendedLuma(unsigned r, unsigned g, unsigned b) {
  static const long double kR = FromBits(0x3FD3333333333333u);
  static const long double kG = FromBits(0x3FE2E147AE147AE1u);
  static const long double kB = FromBits(0x3FBC28F5C28F5C29u);
  volatile long double t =
      ((static_cast<long double>(r) * kR) + (static_cast<long double>(g) * kG)) +
      (static_cast<long double>(b) * kB);
  return static_cast<std::uint8_t>(static_cast<long long>(t));
}

TEST(LumaOf, EqualsTheExtendedEvaluationForEveryColour) {
  std::vector<Colour> row(256 * 256);
  std::vector<std::uint8_t> bgr(3 * row.size());
  std::vector<std::uint8_t> fast(row.size());
  std::vector<std::uint8_t> from_bytes(row.size());
  long mismatches = 0;
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned g = 0; g < 256; ++g)
      for (unsigned r = 0; r < 256; ++r) {
        const unsigned i = g * 256 + r;
        row[i] = MakeColour(r, g, b);
        bgr[3 * i] = b, bgr[3 * i + 1] = g, bgr[3 * i + 2] = r;
      }
    LumaOfRow(row.data(), fast.data(), static_cast<int>(row.size()));
    LumaOfBgrRow(bgr.data(), from_bytes.data(), static_cast<int>(row.size()));
    for (unsigned g = 0; g < 256; ++g) {
      for (unsigned r = 0; r < 256; ++r) {
        const std::uint8_t expected = ExtendedLuma(r, g, b);
        const Colour c = row[g * 256 + r];
        const unsigned i = g * 256 + r;
        if (LumaOf(c) != expected || fast[i] != expected || from_bytes[i] != expected) {
          if (++mismatches < 10) {
            ADD_FAILURE() << "rgb " << r << "," << g << "," << b << ": extended " << int(expected)
                          << ", LumaOf " << int(LumaOf(c)) << ", row " << int(fast[i]) << ", bytes "
                          << int(from_bytes[i]);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(LumaOf, GreyLevelsComeOutOneLower) {
  EXPECT_EQ(LumaOf(MakeColour(0, 0, 0)), 0);
  EXPECT_EQ(LumaOf(MakeColour(1, 1, 1)), 0);
  for (unsigned k = 1; k < 256; ++k) EXPECT_EQ(LumaOf(MakeColour(k, k, k)), k - 1) << k;
}

TEST(LumaOf, PrimariesAndTheIgnoredTopByte) {
  EXPECT_EQ(LumaOf(MakeColour(255, 0, 0)), 76);
  EXPECT_EQ(LumaOf(MakeColour(0, 255, 0)), 150);
  EXPECT_EQ(LumaOf(MakeColour(0, 0, 255)), 28);
  EXPECT_EQ(LumaOf(0xFF000000u | MakeColour(255, 255, 255)), 254);
  const Colour tagged = 0xAB000000u | MakeColour(10, 200, 30);
  std::uint8_t out = 0;
  LumaOfRow(&tagged, &out, 1);
  EXPECT_EQ(out, LumaOf(MakeColour(10, 200, 30)));
}

}  // namespace

// The summed form against LumaOf pixel by pixel: lengths around the 16-pixel rounds, and one
// long enough to empty the vector lanes more than once.
TEST(LumaSseOfBgrRows, EqualsTheSumOfSquaredLumaDifferences) {
  std::mt19937 random(5);
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
        std::size_t{47}, std::size_t{100}, std::size_t{8192 * 16 * 2 + 37}}) {
    std::vector<std::uint8_t> a(3 * count), b(3 * count);
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = std::uint8_t(random());
      // Mostly near a, sometimes far off, sometimes equal: every size of difference.
      const unsigned pick = random() % 4;
      b[i] = pick == 0 ? a[i] : pick == 1 ? std::uint8_t(random()) : std::uint8_t(a[i] + 3);
    }
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int d = int{LumaOf(MakeColour(a[3 * i + 2], a[3 * i + 1], a[3 * i]))} -
                    int{LumaOf(MakeColour(b[3 * i + 2], b[3 * i + 1], b[3 * i]))};
      expected += std::uint64_t(d * d);
    }
    EXPECT_EQ(LumaSseOfBgrRows(a.data(), b.data(), count), expected) << count << " pixels";
  }
  // The largest difference in every lane, for as long as a lane is kept: white against black.
  const std::size_t count = 8192 * 16 + 5;
  const std::vector<std::uint8_t> white(3 * count, 255), black(3 * count, 0);
  EXPECT_EQ(LumaSseOfBgrRows(white.data(), black.data(), count), std::uint64_t{254 * 254} * count);
}
