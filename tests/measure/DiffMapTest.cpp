#include "measure/DiffMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(DiffMapPalette, GrowsBrighterFromBlackToWhite) {
  const auto& palette = DiffMapPalette();
  EXPECT_EQ(palette[0], (DiffMapRgb{0, 0, 0}));
  int last_brightness = 0;
  for (int d = 1; d <= 254; ++d) {
    const DiffMapRgb& rgb = palette[std::size_t(d)];
    // Brightness as the measurement sees it, in hundredths.
    const int brightness = 30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2];
    // Never darker by as much as a level: only rounding to 8 bits may dip it a little.
    EXPECT_GT(brightness + 100, last_brightness) << d;
    EXPECT_GT(brightness, 0) << d;
    last_brightness = std::max(last_brightness, brightness);
  }
  // The end of the scale is white, and a difference of 255 is drawn as one of 254.
  EXPECT_EQ(palette[254], (DiffMapRgb{255, 255, 255}));
  EXPECT_EQ(palette[255], palette[254]);
  EXPECT_EQ(palette[kDiffMapFrame], (DiffMapRgb{255, 255, 255}));
}

// An 80 x 40 map: the bar is a quarter of the width (20), its height 6 (at least 6, else a
// 32nd of the height), framed from column 57 to 78 and row 32 to 38, two pixels from the edges.
TEST(DrawDiffMapRow, LaysTheLegendInTheBottomRightCorner) {
  constexpr std::uint64_t kWidth = 80, kHeight = 40;
  const DiffMapLegend legend = DiffMapLegendFor(kWidth, kHeight);
  EXPECT_EQ(legend.width, 20u);
  EXPECT_EQ(legend.left, 58u);
  EXPECT_EQ(legend.top, 32u);
  const std::vector<std::uint8_t> differences(kWidth, 7);
  std::vector<std::uint8_t> row(kWidth);
  for (std::uint64_t y = 0; y < kHeight; ++y) {
    DrawDiffMapRow(differences.data(), kWidth, kHeight, y, legend, row.data());
    for (std::uint64_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= 57 && x <= 78 && y >= 32 && y <= 38;
      const bool frame = inside && (x == 57 || x == 78 || y == 32 || y == 38);
      std::uint8_t expected = 7;
      // The bar: d = (x - 58) * 254 / 19, so 0 at its left and 254 at its right.
      if (inside) expected = frame ? kDiffMapFrame : std::uint8_t((x - 58) * 254 / 19);
      ASSERT_EQ(row[x], expected) << x << ", " << y;
    }
  }
}

TEST(DiffMapLegendFor, LeavesSmallMapsWithoutALegend) {
  EXPECT_EQ(DiffMapLegendFor(63, 100).width, 0u);
  EXPECT_EQ(DiffMapLegendFor(100, 31).width, 0u);
  EXPECT_EQ(DiffMapLegendFor(64, 32).width, 16u);
  EXPECT_EQ(DiffMapLegendFor(4000, 3000).width, 256u);
}
