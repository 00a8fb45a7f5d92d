// The SSIM engine against a plain evaluation of the definition (testutils/PlainSsim.h): for
// every window position, the 121 weights g(i) g(j) applied one by one in double precision, the
// mean taken over the positions in long double. The engine filters separably, in tiles, in vectors
// and in another order of additions, so agreement within 1e-6 (the figures agree to about 1e-13)
// shows that it computes the same thing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "measure/BlockedRowSsim.h"
#include "measure/Luma.h"
#include "measure/Ssim.h"
#include "measure/SsimKernels.h"
#include "testutils/PlainSsim.h"

using testutils::PlainSsim;
using testutils::Plane;

namespace {

// The engine over two planes, rows from the top or from the bottom, kept as words or (8-bit
// samples only) as bytes.
std::optional<double> EngineSsim(const Plane& a, const Plane& b, double peak,
                                 bool bottom_up = false, SsimSamples samples = SsimSamples::Words) {
  SsimPlane plane(std::size_t(a.width), peak, false, samples);
  for (int n = 0; n < a.height; ++n) {
    const int y = bottom_up ? a.height - 1 - n : n;
    for (int which = 0; which < 2; ++which) {
      const Plane& p = which == 0 ? a : b;
      for (int x = 0; x < a.width; ++x) {
        if (samples == SsimSamples::Bytes) {
          plane.NextBytes(which)[x] = std::uint8_t(p.at(x, y));
        } else {
          plane.NextRow(which)[x] = std::uint16_t(p.at(x, y));
        }
      }
    }
    plane.AddRow();
  }
  return plane.Sum().Mean();
}

Plane Make(int width, int height, const std::function<int(int, int)>& sample) {
  Plane p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.samples.push_back(sample(x, y));
  }
  return p;
}

Plane Noise(int width, int height, unsigned seed, int peak = 255) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, peak);
  return Make(width, height, [&](int, int) { return level(random); });
}

// The plane plus noise of up to `amount` levels, clamped.
Plane Noisier(const Plane& p, int amount, unsigned seed, int peak = 255) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delta(-amount, amount);
  Plane q = p;
  for (int& s : q.samples) s = std::clamp(s + delta(random), 0, peak);
  return q;
}

struct SsimCase {
  const char* name;
  Plane reference;
  Plane distorted;
  double peak;
  std::optional<double> known;  // worked out by hand where the definition makes it plain
};

SsimCase Pair(const char* name, Plane reference, Plane distorted, double peak = 255,
              std::optional<double> known = std::nullopt) {
  return SsimCase{name, std::move(reference), std::move(distorted), peak, known};
}

void PrintTo(const SsimCase& c, std::ostream* os) { *os << c.name; }

class SsimCases : public testing::TestWithParam<SsimCase> {};

TEST_P(SsimCases, AgreeWithThePlainEvaluation) {
  const SsimCase& c = GetParam();
  const std::optional<double> plain = PlainSsim(c.reference, c.distorted, c.peak);
  const std::optional<double> engine = EngineSsim(c.reference, c.distorted, c.peak);
  ASSERT_EQ(engine.has_value(), plain.has_value());
  if (!plain) return;
  EXPECT_NEAR(*engine, *plain, 1e-6);
  EXPECT_NEAR(*engine, *plain, 1e-12) << "as close as two double evaluations come";
  if (c.known) {
    EXPECT_NEAR(*engine, *c.known, 1e-12);
  }
  // Rows fed from the bottom up weigh the same pairs of rows: the same bits.
  EXPECT_EQ(EngineSsim(c.reference, c.distorted, c.peak, true), engine);
  // 8-bit samples kept as bytes, in batches of other lengths, give the same bits too.
  if (c.peak == 255) {
    EXPECT_EQ(EngineSsim(c.reference, c.distorted, c.peak, false, SsimSamples::Bytes), engine);
  }
}

Plane Ramp(int width, int height) {
  return Make(width, height, [](int x, int y) { return (x * 7 + y * 13) % 256; });
}

Plane OnePixelChanged(Plane p, int x, int y, int value) {
  p.samples[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] = value;
  return p;
}

// Two constant planes a and b: every variance is 0, so each window is
// (2ab + C1) / (a^2 + b^2 + C1). For 100 and 50, C1 = 6.5025: 10006.5025 / 12506.5025.
const double kConstantWindow = 10006.5025 / 12506.5025;

INSTANTIATE_TEST_SUITE_P(
    Pairs, SsimCases,
    testing::Values(
        Pair("Identical", Ramp(40, 30), Ramp(40, 30), 255, 1.0),
        Pair("IdenticalNoise", Noise(64, 48, 1), Noise(64, 48, 1), 255, 1.0),
        Pair("OnePixelChanged", Ramp(40, 30), OnePixelChanged(Ramp(40, 30), 17, 11, 255)),
        Pair("OnePixelInTheCorner", Ramp(11, 11), OnePixelChanged(Ramp(11, 11), 0, 0, 200)),
        Pair("ConstantPictures", Make(20, 15, [](int, int) { return 100; }),
             Make(20, 15, [](int, int) { return 50; }), 255, kConstantWindow),
        Pair("ConstantAgainstNoise", Make(33, 21, [](int, int) { return 128; }), Noise(33, 21, 2)),
        Pair("Noise", Noise(50, 40, 3), Noise(50, 40, 4)),
        Pair("NoiseAndANoisierCopy", Noise(57, 31, 5), Noisier(Noise(57, 31, 5), 20, 6)),
        Pair("SmallestPicture", Noise(11, 11, 7), Noisier(Noise(11, 11, 7), 30, 8)),
        Pair("OddWidth", Noise(37, 13, 9), Noisier(Noise(37, 13, 9), 9, 10)),
        // Wider than a tile of the engine (256 windows) and not a multiple of its vectors.
        Pair("AcrossTiles", Noise(531, 12, 11), Noisier(Noise(531, 12, 11), 40, 12)),
        Pair("BlackAgainstWhite", Make(12, 12, [](int, int) { return 0; }),
             Make(12, 12, [](int, int) { return 255; }), 255, 6.5025 / (65025 + 6.5025)),
        Pair("TenBitSamples", Noise(30, 20, 13, 1023), Noisier(Noise(30, 20, 13, 1023), 50, 14),
             1023),
        Pair("SixteenBitSamples", Noise(24, 24, 15, 65535),
             Noisier(Noise(24, 24, 15, 65535), 3000, 16), 65535),
        Pair("NarrowerThanTheWindow", Noise(10, 40, 17), Noise(10, 40, 18)),
        Pair("LowerThanTheWindow", Noise(40, 10, 19), Noise(40, 10, 20))),
    [](const testing::TestParamInfo<SsimCase>& info) { return std::string(info.param.name); });

// Threads each take a block of rows and the 10 after it; their sums, added in any order, give
// the same bits as one pass over the picture.
TEST(SsimPlane, BlocksOfRowsAddUpToTheWholeBitForBit) {
  const Plane a = Noise(77, 90, 21), b = Noisier(a, 25, 22);
  const std::optional<double> whole = EngineSsim(a, b, 255);
  for (const int block : {1, 7, 32, 89}) {
    std::vector<SsimPlane> shares;
    for (int first = 0; first < a.height; first += block) {
      SsimPlane& plane = shares.emplace_back(std::size_t(a.width), 255.0);
      for (int y = first; y < std::min(a.height, first + block + 10); ++y) {
        for (int x = 0; x < a.width; ++x) {
          plane.NextRow(0)[x] = std::uint16_t(a.at(x, y));
          plane.NextRow(1)[x] = std::uint16_t(b.at(x, y));
        }
        plane.AddRow();
      }
    }
    SsimPlane total(std::size_t(a.width), 255.0);
    for (std::size_t i = shares.size(); i-- > 0;) total.Merge(shares[i]);
    EXPECT_EQ(total.Sum().Windows(), 67u * 80u) << block;
    EXPECT_EQ(total.Sum().Mean(), whole) << block;
  }
}

// Rows wait in a batch until it is full or the sum is asked for. Asking at any row, inside a
// batch or at its edge, measures what waits and goes on with the rest: the same bits as never
// asking, for a picture whose rows fill several batches.
TEST(SsimPlane, AskingForTheSumMidwayChangesNothing) {
  const Plane a = Noise(150, 200, 26), b = Noisier(a, 30, 27);
  const std::optional<double> whole = EngineSsim(a, b, 255);
  for (const int asked : {5, 10, 11, 12, 63, 64, 65, 120, 199}) {
    SsimPlane plane(std::size_t(a.width), 255.0);
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        plane.NextRow(0)[x] = std::uint16_t(a.at(x, y));
        plane.NextRow(1)[x] = std::uint16_t(b.at(x, y));
      }
      plane.AddRow();
      if (y + 1 == asked) plane.Sum();
    }
    EXPECT_EQ(plane.Sum().Windows(), 140u * 190u) << asked;
    EXPECT_EQ(plane.Sum().Mean(), whole) << asked;
  }
}

// Each copy of the kernels this processor runs (AVX-512, AVX2, the portable one) gives the
// portable one's bits, quantities, sums across, and the totals of a row's window values and
// contrast-structure terms, for 8-bit and 16-bit samples: a picture's SSIM does not depend on
// the machine that measured it.
TEST(SsimKernels, EveryCopyGivesThePortableBits) {
  const std::vector<SsimKernel>& kernels = SsimKernels();
  ASSERT_EQ(std::string(kernels.back().name), "portable");
  if (kernels.size() == 1) GTEST_SKIP() << "this processor runs only the portable copy";
  constexpr std::size_t kColumns = 61;  // not a whole number of any copy's vectors
  constexpr std::size_t kRoom = 32;     // past the end, for the widest copy's vectors
  constexpr int kRows = kSsimWindow;
  static_assert(kColumns + kRoom < 104);
  for (const int peak : {255, 65535}) {
    const Plane a = Noise(int(kColumns + kRoom), kRows, 31, peak);
    const Plane b = Noisier(a, peak / 8, 32, peak);
    // Every row's four quantities and four sums across, each kStride doubles after the one
    // before, aligned to 64 bytes as the engine aligns them.
    constexpr std::size_t kStride = 104;
    struct alignas(64) Row {
      double values[4 * kStride];
    };
    auto run = [&](const SsimKernel& kernel) {
      std::vector<double> seen;
      std::vector<Row> quantities(kRows), across(kRows);
      const double* rows[kRows];
      for (int r = 0; r < kRows; ++r) {
        std::vector<std::uint16_t> x, y;
        for (int c = 0; c < a.width; ++c) {
          x.push_back(std::uint16_t(a.at(c, r)));
          y.push_back(std::uint16_t(b.at(c, r)));
        }
        double* q = quantities[std::size_t(r)].values;
        double* out = across[std::size_t(r)].values;
        kernel.quantities(x.data() + 3, y.data() + 3, kColumns, q, kStride);
        if (peak == 255) {
          // Bytes give what words give.
          const std::vector<std::uint8_t> x8(x.begin(), x.end()), y8(y.begin(), y.end());
          Row from_bytes;
          kernel.byte_quantities(x8.data() + 3, y8.data() + 3, kColumns, from_bytes.values,
                                 kStride);
          for (std::size_t k = 0; k < 4; ++k) {
            seen.insert(seen.end(), from_bytes.values + k * kStride,
                        from_bytes.values + k * kStride + kColumns);
          }
        }
        kernel.across(q, kColumns - 10, SsimWeights().data(), out, kStride);
        for (std::size_t k = 0; k < 4; ++k) {
          seen.insert(seen.end(), q + k * kStride, q + k * kStride + kColumns);
          seen.insert(seen.end(), out + k * kStride, out + k * kStride + kColumns - 10);
        }
        rows[r] = out;
      }
      for (const bool cs : {false, true}) {
        double totals[2][8] = {};
        kernel.down(rows, kStride, cs, kColumns - 10, SsimWeights().data(),
                    (0.01 * peak) * (0.01 * peak), (0.03 * peak) * (0.03 * peak), totals);
        for (int kind = 0; kind < (cs ? 2 : 1); ++kind) {
          seen.insert(seen.end(), totals[kind], totals[kind] + 8);
        }
      }
      return seen;
    };
    const std::vector<double> portable = run(kernels.back());
    for (const SsimKernel& kernel : kernels) {
      const std::vector<double> seen = run(kernel);
      ASSERT_EQ(seen.size(), portable.size());
      for (std::size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(seen[i]), std::bit_cast<std::uint64_t>(portable[i]))
            << kernel.name << ", peak " << peak << ", figure " << i;
      }
    }
  }
}

// RowSsim sends the luminance and each channel to a plane of its own: pictures that differ in
// one channel only differ in that channel's SSIM.
TEST(RowSsim, EachChannelIsMeasuredOnItsOwn) {
  const int width = 23, height = 14;
  const Plane base = Noise(width, height, 23), changed = Noisier(base, 60, 24);
  for (int channel = 0; channel < 3; ++channel) {
    RowSsim ssim{std::size_t(width)};
    std::vector<Colour> rows[2] = {std::vector<Colour>(width), std::vector<Colour>(width)};
    std::vector<std::uint8_t> lumas[2] = {std::vector<std::uint8_t>(width),
                                          std::vector<std::uint8_t>(width)};
    Plane luma_planes[2] = {Make(width, height, [](int, int) { return 0; }),
                            Make(width, height, [](int, int) { return 0; })};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        unsigned levels[2][3] = {{60, 120, 180}, {60, 120, 180}};
        levels[0][channel] = unsigned(base.at(x, y));
        levels[1][channel] = unsigned(changed.at(x, y));
        for (int which = 0; which < 2; ++which) {
          rows[which][x] = MakeColour(levels[which][0], levels[which][1], levels[which][2]);
          lumas[which][x] = LumaOf(rows[which][x]);
          luma_planes[which].samples[std::size_t(y * width + x)] = lumas[which][x];
        }
      }
      ssim.AddRow(rows[0].data(), rows[1].data(), lumas[0].data(), lumas[1].data());
    }
    const SsimFigures figures = ssim.Figures();
    for (int c = 0; c < 3; ++c) {
      ASSERT_TRUE(figures.channels[c].has_value());
      const double expected = c == channel ? *PlainSsim(base, changed, 255) : 1.0;
      EXPECT_NEAR(*figures.channels[c], expected, 1e-12) << c;
    }
    EXPECT_NEAR(*figures.luma, *PlainSsim(luma_planes[0], luma_planes[1], 255), 1e-12);
  }
}

// Packed rows of either order give what their colours give.
TEST(RowSsim, PackedRowsGiveWhatTheirColoursGive) {
  const int width = 29, height = 12;
  const Plane noise = Noise(width * 3, height * 2, 25);
  for (const ChannelOrder order : {ChannelOrder::Bgr, ChannelOrder::Rgb}) {
    RowSsim packed{std::size_t(width)}, coloured{std::size_t(width)};
    for (int y = 0; y < height; ++y) {
      std::vector<std::uint8_t> bytes[2];
      std::vector<Colour> colours[2];
      std::vector<std::uint8_t> lumas[2];
      for (int which = 0; which < 2; ++which) {
        for (int x = 0; x < width * 3; ++x)
          bytes[which].push_back(std::uint8_t(noise.at(x, 2 * y + which)));
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* p = bytes[which].data() + 3 * x;
          const Colour c = order == ChannelOrder::Bgr ? MakeColour(p[2], p[1], p[0])
                                                      : MakeColour(p[0], p[1], p[2]);
          colours[which].push_back(c);
          lumas[which].push_back(LumaOf(c));
        }
      }
      packed.AddPackedRow(bytes[0].data(), bytes[1].data(), order);
      coloured.AddRow(colours[0].data(), colours[1].data(), lumas[0].data(), lumas[1].data());
    }
    const SsimFigures a = packed.Figures(), b = coloured.Figures();
    EXPECT_EQ(a.luma, b.luma);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_TRUE(a.luma.has_value());
  }
}

// A block of rows measured where the reader keeps them, packed in either order or as colours,
// the two pictures alike or not, gives the bits of the same rows fed one at a time: widths of
// one strip and of several, not a whole number of strips, and a block of one row of windows.
TEST(RowSsim, BlocksGiveTheBitsOfRowsFedOneAtATime) {
  for (const int width : {11, 64, 75, 203}) {
    for (const int height : {11, 74}) {
      const Plane noise = Noise(width * 3, height * 2, 28);
      std::vector<std::uint8_t> bytes[2][2];  // [picture][order: BGR, RGB]
      std::vector<Colour> colours[2];
      for (int which = 0; which < 2; ++which) {
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const auto level = [&](int c) {
              return std::uint8_t(noise.at(3 * x + c, 2 * y + which));
            };
            const Colour c = MakeColour(level(0), level(1), level(2));
            colours[which].push_back(c);
            for (const std::uint8_t b : {level(2), level(1), level(0)})
              bytes[which][0].push_back(b);
            for (const std::uint8_t b : {level(0), level(1), level(2)})
              bytes[which][1].push_back(b);
          }
        }
      }
      RowSsim one_at_a_time{std::size_t(width)};
      for (int y = 0; y < height; ++y) {
        one_at_a_time.AddRow(colours[0].data() + y * width, colours[1].data() + y * width);
      }
      const SsimFigures expected = one_at_a_time.Figures();
      // Each picture's rows as BGR, RGB or colours.
      for (int ref_kind = 0; ref_kind < 3; ++ref_kind) {
        for (int dist_kind = 0; dist_kind < 3; ++dist_kind) {
          std::vector<BlockRow> rows[2];
          const int kinds[2] = {ref_kind, dist_kind};
          for (int which = 0; which < 2; ++which) {
            for (int y = 0; y < height; ++y) {
              BlockRow row;
              if (kinds[which] == 2) {
                row.colours = colours[which].data() + y * width;
              } else {
                row.packed = bytes[which][kinds[which]].data() + 3 * y * width;
                row.order = kinds[which] == 0 ? ChannelOrder::Bgr : ChannelOrder::Rgb;
              }
              rows[which].push_back(row);
            }
          }
          RowSsim blocks{std::size_t(width)};
          blocks.AddBlock(rows[0].data(), rows[1].data(), std::size_t(height));
          const SsimFigures figures = blocks.Figures();
          EXPECT_EQ(figures.luma, expected.luma) << width << " x " << height;
          EXPECT_EQ(figures.channels, expected.channels) << width << " x " << height;
        }
      }
    }
  }
}

// Rows handed to workers in blocks, each with the 10 rows after it, give one RowSsim's bits:
// pictures shorter than a window, than a block, a block and its overlap exactly, one row more,
// many blocks; with no worker (the caller measures), one, and more than blocks in flight.
TEST(BlockedRowSsim, GivesTheBitsOfOneRowSsim) {
  const int width = 40;  // narrow: blocks of 256 rows and the 10 after them
  const Plane noise = Noise(width * 2, 700, 41);
  for (const int height : {5, 11, 265, 266, 267, 700}) {
    std::vector<std::vector<Colour>> rows[2];
    std::vector<std::vector<std::uint8_t>> lumas[2];
    for (int y = 0; y < height; ++y) {
      for (int which = 0; which < 2; ++which) {
        std::vector<Colour>& colours = rows[which].emplace_back();
        for (int x = 0; x < width; ++x) {
          const auto level = std::uint8_t(noise.at(x + which * width, y));
          colours.push_back(
              MakeColour(level, std::uint8_t(level ^ 0x5A), std::uint8_t(255 - level)));
        }
        std::vector<std::uint8_t>& row_lumas = lumas[which].emplace_back(std::size_t(width));
        LumaOfRow(colours.data(), row_lumas.data(), width);
      }
    }
    RowSsim whole{std::size_t(width)};
    for (int y = 0; y < height; ++y) {
      whole.AddRow(rows[0][std::size_t(y)].data(), rows[1][std::size_t(y)].data(),
                   lumas[0][std::size_t(y)].data(), lumas[1][std::size_t(y)].data());
    }
    const SsimFigures expected = whole.Figures();
    for (const unsigned threads : {0u, 1u, 3u}) {
      BlockedRowSsim blocked(std::size_t(width), threads);
      for (int y = 0; y < height; ++y) {
        blocked.AddRow(rows[0][std::size_t(y)].data(), rows[1][std::size_t(y)].data(),
                       lumas[0][std::size_t(y)].data(), lumas[1][std::size_t(y)].data());
      }
      const SsimFigures figures = blocked.Figures();
      EXPECT_EQ(figures.luma, expected.luma) << height << " rows, " << threads << " threads";
      EXPECT_EQ(figures.channels, expected.channels) << height << " rows, " << threads;
    }
  }
}

// A comparison that fails half way drops its SSIM without asking for the figures: the workers
// end, whatever they held.
TEST(BlockedRowSsim, EndsItsWorkersWhenAbandoned) {
  const std::vector<Colour> colours(64, MakeColour(10, 20, 30));
  const std::vector<std::uint8_t> lumas(64, 20);
  for (int height : {0, 100, 1000}) {
    BlockedRowSsim blocked(64, 2);
    for (int y = 0; y < height; ++y) {
      blocked.AddRow(colours.data(), colours.data(), lumas.data(), lumas.data());
    }
  }
}

}  // namespace
