#include <gtest/gtest.h>

#include <vector>

#include "picture/Raster.h"
#include "picture/qt/RasterImage.h"

namespace {

struct FormatCase {
  RasterFormat format;
  int bits;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.bits << " bits"; }

class RasterFormats : public testing::TestWithParam<FormatCase> {};

// Fills a 13 x 3 raster with a pattern whose colours the test knows without asking the raster.
Colour Expected(const FormatCase& c, int x, int y) {
  const unsigned v = unsigned(x * 7 + y * 5);
  if (c.bits >= 24) return MakeColour(v * 3, v * 5, v * 11);
  const unsigned index = v % (1u << c.bits);
  return MakeColour(index * 9, 255 - index, index * 2);
}

Raster Patterned(const FormatCase& c) {
  Raster raster = Raster::Create(13, 3, c.format);
  for (unsigned i = 0; i < 256; ++i) raster.Colours()[i] = MakeColour(i * 9, 255 - i, i * 2);
  for (int y = 0; y < 3; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (int x = 0; x < 13; ++x) {
      const Colour colour = Expected(c, x, y);
      const unsigned v = unsigned(x * 7 + y * 5);
      switch (c.bits) {
        case 24:
        case 32: {
          std::uint8_t* p = row + x * (c.bits / 8);
          p[0] = std::uint8_t(colour >> 16), p[1] = std::uint8_t(colour >> 8),
          p[2] = std::uint8_t(colour);
          if (c.bits == 32) p[3] = 0xEE;  // carries nothing
          break;
        }
        default: {
          const unsigned index = v % (1u << c.bits);
          const int per_byte = 8 / c.bits;
          const int shift = 8 - c.bits * (x % per_byte + 1);
          row[x / per_byte] |= std::uint8_t(index << shift);
        }
      }
    }
  }
  return raster;
}

TEST_P(RasterFormats, EveryReadGivesTheSameColours) {
  const FormatCase& c = GetParam();
  const Raster raster = Patterned(c);
  EXPECT_EQ(raster.Stride() % 4, 0u);
  std::vector<Colour> row(13);
  for (int y = 0; y < 3; ++y) {
    raster.ReadRow(y, row.data());
    for (int x = 0; x < 13; ++x) {
      ASSERT_EQ(raster.PixelAt(x, y), Expected(c, x, y)) << x << "," << y;
      ASSERT_EQ(row[x], Expected(c, x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(raster.Bgr24Row(1) != nullptr, c.format == RasterFormat::Bgr24);

  // Any rectangle converts on its own, clipped to the raster.
  const QImage part = RasterRegion(raster, QRect(10, 1, 10, 10));
  ASSERT_EQ(part.size(), QSize(3, 2));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const Colour c2 = Expected(c, 10 + x, 1 + y);
      EXPECT_EQ(part.pixel(x, y), qRgb(c2 & 0xFF, (c2 >> 8) & 0xFF, (c2 >> 16) & 0xFF));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllFormats, RasterFormats,
    testing::Values(FormatCase{RasterFormat::Indexed1, 1}, FormatCase{RasterFormat::Indexed2, 2},
                    FormatCase{RasterFormat::Indexed4, 4}, FormatCase{RasterFormat::Indexed8, 8},
                    FormatCase{RasterFormat::Bgr24, 24}, FormatCase{RasterFormat::Bgrx32, 32}));

TEST(Raster, EmptySizesGiveAnEmptyRaster) {
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 3}}) {
    const Raster raster = Raster::Create(w, h, RasterFormat::Bgr24);
    EXPECT_EQ(raster.Width(), 0);
    EXPECT_EQ(raster.Height(), 0);
    EXPECT_TRUE(RasterRegion(raster, QRect(0, 0, 4, 4)).isNull());
  }
}

}  // namespace
