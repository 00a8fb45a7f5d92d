// Multi-scale SSIM against a plain evaluation of the definition (testutils/PlainMsSsim.h): the
// scales averaged in double precision and the windows weighed one by one. The engine keeps
// sums of pixels in place of their means, streams the rows and filters separably, so agreement
// within 1e-9 (they agree to about 1e-13) shows that the sums stand exactly for the means and
// that the 2 x 2 blocks are the ones the definition takes, odd sides included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "measure/MultiScaleSsim.h"
#include "testutils/PlainMsSsim.h"

using testutils::PlainMsSsim;
using testutils::Plane;

namespace {

std::optional<double> EngineMsSsim(const Plane& a, const Plane& b,
                                   unsigned threads = RowBlockWorkers::DefaultThreads()) {
  MultiScaleSsim engine(std::size_t(a.width), threads);
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(std::size_t(a.width)),
                                       std::vector<std::uint8_t>(std::size_t(a.width))};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      rows[0][std::size_t(x)] = std::uint8_t(a.at(x, y));
      rows[1][std::size_t(x)] = std::uint8_t(b.at(x, y));
    }
    engine.AddRow(rows[0].data(), rows[1].data());
  }
  return engine.Value();
}

Plane Make(int width, int height, const std::function<int(int, int)>& sample) {
  Plane p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.samples.push_back(sample(x, y));
  }
  return p;
}

// Smooth enough for every scale to keep a structure, with noise on top.
Plane Scene(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> grain(-20, 20);
  return Make(width, height, [&](int x, int y) {
    const double wave = 60 * std::sin(x / 9.0) * std::cos(y / 13.0) + 40 * std::sin((x + y) / 31.0);
    return std::clamp(int(128 + wave) + grain(random), 0, 255);
  });
}

Plane Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, 255);
  return Make(width, height, [&](int, int) { return level(random); });
}

Plane Noisier(const Plane& p, int amount, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delta(-amount, amount);
  Plane q = p;
  for (int& s : q.samples) s = std::clamp(s + delta(random), 0, 255);
  return q;
}

Plane Inverted(Plane p) {
  for (int& s : p.samples) s = 255 - s;
  return p;
}

Plane OnePixelChanged(Plane p, int x, int y, int value) {
  p.samples[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] = value;
  return p;
}

struct MsSsimCase {
  const char* name;
  Plane reference;
  Plane distorted;
  std::optional<double> known;  // worked out by hand where the definition makes it plain
};

void PrintTo(const MsSsimCase& c, std::ostream* os) { *os << c.name; }

class MsSsimCases : public testing::TestWithParam<MsSsimCase> {};

TEST_P(MsSsimCases, AgreeWithThePlainEvaluation) {
  const MsSsimCase& c = GetParam();
  const std::optional<double> plain = PlainMsSsim(c.reference, c.distorted);
  const std::optional<double> engine = EngineMsSsim(c.reference, c.distorted);
  ASSERT_EQ(engine.has_value(), plain.has_value());
  if (!plain) return;
  EXPECT_NEAR(*engine, *plain, 1e-6);
  EXPECT_NEAR(*engine, *plain, 1e-9) << "as close as two double evaluations come";
  if (c.known) {
    EXPECT_NEAR(*engine, *c.known, 1e-12);
  }
}

// Two constant pictures a and b stay constant at every scale: every variance is 0, so every
// contrast-structure term is C2 / C2 = 1 and each window of scale 5 is
// (2ab + C1) / (a^2 + b^2 + C1). For 100 and 50, C1 = 6.5025: 10006.5025 / 12506.5025, to the
// power 0.1333.
const double kConstantPictures = std::pow(10006.5025 / 12506.5025, 0.1333);

MsSsimCase Case(const char* name, Plane reference, Plane distorted,
                std::optional<double> known = std::nullopt) {
  return MsSsimCase{name, std::move(reference), std::move(distorted), known};
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, MsSsimCases,
    testing::Values(
        Case("Identical", Scene(190, 180, 1), Scene(190, 180, 1), 1.0),
        // Unrelated noise: every term near C2 / (vx + vy + C2), small but above 0.
        Case("Noise", Noise(190, 180, 16), Noise(190, 180, 17)),
        Case("ANoisierCopy", Scene(200, 190, 2), Noisier(Scene(200, 190, 2), 30, 3)),
        Case("OnePixelChanged", Scene(180, 176, 4),
             OnePixelChanged(Scene(180, 176, 4), 101, 57, 255)),
        Case("ConstantPictures", Make(176, 176, [](int, int) { return 100; }),
             Make(176, 176, [](int, int) { return 50; }), kConstantPictures),
        // Every contrast-structure mean below 0: each counts as 0.
        Case("Inverted", Scene(176, 180, 5), Inverted(Scene(176, 180, 5)), 0.0),
        // Odd sides at every scale: 177 -> 88 -> 44 -> 22 -> 11, 181 -> 90 -> 45 -> 22 -> 11.
        Case("OddSides", Scene(177, 181, 6), Noisier(Scene(177, 181, 6), 12, 7)),
        Case("WiderThanATile", Scene(353, 200, 8), Noisier(Scene(353, 200, 8), 25, 9)),
        Case("SmallestPicture", Scene(176, 176, 10), Noisier(Scene(176, 176, 10), 40, 11)),
        Case("NarrowerThan176", Scene(175, 300, 12), Scene(175, 300, 13)),
        Case("LowerThan176", Scene(300, 175, 14), Scene(300, 175, 15))),
    [](const testing::TestParamInfo<MsSsimCase>& info) { return std::string(info.param.name); });

// The finest scale's rows go to workers in blocks, each with the 10 rows after it: with none
// (every scale on this thread), one, or three, over pictures of one block and of several, an
// odd last row included, the same bits.
TEST(MultiScaleSsim, WorkersGiveTheBitsOfOneThread) {
  for (const int height : {180, 267, 701}) {
    const Plane a = Scene(190, height, 18), b = Noisier(a, 20, 19);
    const std::optional<double> alone = EngineMsSsim(a, b, 0);
    ASSERT_TRUE(alone.has_value());
    EXPECT_NEAR(*alone, *PlainMsSsim(a, b), 1e-9) << height;
    for (const unsigned threads : {1u, 3u}) {
      EXPECT_EQ(EngineMsSsim(a, b, threads), alone) << height << " rows, " << threads;
    }
  }
}

}  // namespace
