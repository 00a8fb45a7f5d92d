// The packed-row sums against the same rows given as colours, in both channel orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "measure/Comparison.h"

namespace {

struct PackedCase {
  ChannelOrder order;
  std::size_t width;
};

class PackedRows : public testing::TestWithParam<PackedCase> {};

// Rows of random bytes, the distorted ones mostly near the reference, sometimes equal and
// sometimes far off, so that every figure has something to count.
TEST_P(PackedRows, SumAsTheirColoursDo) {
  const PackedCase c = GetParam();
  std::mt19937 random(unsigned(c.width) * 7 + unsigned(c.order));
  RowComparison packed(c.width), by_colour(c.width);
  std::vector<std::uint8_t> a(3 * c.width), b(3 * c.width);
  std::vector<Colour> colours_a(c.width), colours_b(c.width);
  for (int row = 0; row < 3; ++row) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = std::uint8_t(random());
      const unsigned pick = random() % 8;
      b[i] = pick < 3   ? a[i]
             : pick < 7 ? std::uint8_t(a[i] + int(random() % 13) - 6)
                        : std::uint8_t(random());
    }
    for (std::size_t x = 0; x < c.width; ++x) {
      const std::uint8_t* pa = &a[3 * x];
      const std::uint8_t* pb = &b[3 * x];
      colours_a[x] = c.order == ChannelOrder::Bgr ? MakeColour(pa[2], pa[1], pa[0])
                                                  : MakeColour(pa[0], pa[1], pa[2]);
      colours_b[x] = c.order == ChannelOrder::Bgr ? MakeColour(pb[2], pb[1], pb[0])
                                                  : MakeColour(pb[0], pb[1], pb[2]);
    }
    packed.AddPackedRow(a.data(), b.data(), c.order);
    by_colour.AddRow(colours_a.data(), colours_b.data());
  }
  const ComparisonFigures& got = packed.Figures();
  const ComparisonFigures& want = by_colour.Figures();
  EXPECT_EQ(got.sse, want.sse);
  EXPECT_EQ(got.differing, want.differing);
  EXPECT_EQ(got.max_diff, want.max_diff);
  EXPECT_EQ(got.channel_sse, want.channel_sse);
  if (c.width > 40) {
    EXPECT_GT(want.differing, 0u);
  }
}

// Widths around the 32-pixel rounds, and one long enough to empty the lanes more than once.
INSTANTIATE_TEST_SUITE_P(
    Widths, PackedRows,
    testing::Values(PackedCase{ChannelOrder::Bgr, 1}, PackedCase{ChannelOrder::Bgr, 31},
                    PackedCase{ChannelOrder::Bgr, 32}, PackedCase{ChannelOrder::Bgr, 33},
                    PackedCase{ChannelOrder::Bgr, 1000},
                    PackedCase{ChannelOrder::Bgr, 4096 * 32 * 2 + 45},
                    PackedCase{ChannelOrder::Rgb, 7}, PackedCase{ChannelOrder::Rgb, 64},
                    PackedCase{ChannelOrder::Rgb, 1001},
                    PackedCase{ChannelOrder::Rgb, 4096 * 32 + 3}),
    [](const testing::TestParamInfo<PackedCase>& info) {
      return std::string(info.param.order == ChannelOrder::Bgr ? "Bgr" : "Rgb") +
             std::to_string(info.param.width);
    });

// The largest differences everywhere: black against white for as long as a lane is kept.
TEST(PackedRows, HoldTheLargestSumsExactly) {
  const std::size_t width = 4096 * 32 + 32;
  const std::vector<std::uint8_t> white(3 * width, 255), black(3 * width, 0);
  RowComparison comparison(width);
  comparison.AddPackedRow(white.data(), black.data(), ChannelOrder::Bgr);
  const ComparisonFigures& figures = comparison.Figures();
  EXPECT_EQ(figures.sse, std::uint64_t{254 * 254} * width);
  EXPECT_EQ(figures.max_diff, 254);
  EXPECT_EQ(figures.differing, width);
  for (const std::uint64_t channel : figures.channel_sse) {
    EXPECT_EQ(channel, std::uint64_t{255 * 255} * width);
  }
}

TEST(RowComparison, MergeAddsAnotherShareOfTheRows) {
  const Colour a[2] = {MakeColour(200, 10, 10), MakeColour(0, 0, 0)};
  const Colour b[2] = {MakeColour(10, 10, 10), MakeColour(0, 0, 0)};
  RowComparison whole(2), top(2), bottom(2);
  whole.AddRow(a, b);
  whole.AddRow(b, b);
  whole.AddRow(b, a);
  top.AddRow(a, b);
  bottom.AddRow(b, b);
  bottom.AddRow(b, a);
  top.Merge(bottom);
  EXPECT_EQ(top.Figures().sse, whole.Figures().sse);
  EXPECT_EQ(top.Figures().differing, whole.Figures().differing);
  EXPECT_EQ(top.Figures().max_diff, whole.Figures().max_diff);
  EXPECT_EQ(top.Figures().channel_sse, whole.Figures().channel_sse);
  EXPECT_EQ(top.Figures().differing, 2u);
}

}  // namespace
