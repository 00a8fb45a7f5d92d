// --ssim on the command line: every way a pair is read (loaded, streamed in blocks over the
// threads, streamed from the top or the bottom through the ring) gives the same bits, and a
// picture too small for the window says it has no SSIM. The engine's exactness is shown in
// tests/measure/SsimTest.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BmpVariants.h"
#include "PngWriter.h"
#include "cli/Batch.h"
#include "cli/CliRun.h"
#include "cli/Json.h"
#include "cli/StreamedComparison.h"
#include "cli/formats/ContentFormat.h"
#include "measure/Luma.h"
#include "testutils/Corpora.h"
#include "testutils/PlainSsim.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

// The raw text of a JSON field, up to the next comma or brace.
std::string Field(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\": ";
  const std::size_t at = json.find(head);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + head.size();
  return json.substr(start, json.find_first_of(",}", start) - start);
}

// A picture and a copy with some noise added, so that the SSIM is neither 0 nor 1.
std::vector<std::uint8_t> NoisyRgbPng(int width, int height, unsigned seed, int noise) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int base = (x * (3 + c) + y * 5) % 256;
        const int delta = noise == 0 ? 0 : int(random() % unsigned(2 * noise + 1)) - noise;
        samples.push_back(std::uint8_t(std::clamp(base + delta, 0, 255)));
      }
    }
  }
  return Png(width, height, 2, 8, samples);
}

// Tall enough for several blocks of rows (a block of a 60-pixel bitmap is about 700 rows), so
// that the rows each block reads beyond its own are exercised.
TEST(Ssim, EveryWayOfReadingGivesTheSameBits) {
  TempDir dir;
  const int w = 60, h = 2000;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } files[] = {
      {"rgb24", EncodeVariant(MakeVariant(Depth::Rgb24, w, h, false, 1))},
      {"rgb24-top-down", EncodeVariant(MakeVariant(Depth::Rgb24, w, h, true, 2))},
      {"pal4", EncodeVariant(MakeVariant(Depth::Pal4, w, h, false, 3))},
      {"rle8", EncodeVariant(MakeVariant(Depth::Rle8, w, h, false, 4))},
      {"png", NoisyRgbPng(w, h, 5, 0)},
      {"png-noisy", NoisyRgbPng(w, h, 6, 30)},
  };
  for (const auto& file : files) WriteBytes(dir.File(file.name), file.bytes);
  const std::pair<const char*, const char*> pairs[] = {
      {"rgb24", "rgb24-top-down"},  // blocks, packed rows
      {"pal4", "rgb24"},            // blocks, colours
      {"rle8", "rgb24"},            // the ring, from the bottom up
      {"png", "png-noisy"},         // the ring, from the top down
      {"png", "rle8"},              // loaded
  };
  for (const auto& [a, b] : pairs) {
    const Picture held_a = LoadByContent(dir.File(a)), held_b = LoadByContent(dir.File(b));
    const auto held = ComparePictures(held_a.Pixels(), held_b.Pixels(), "", true);
    ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(held)) << a << " " << b;
    const std::string expected = FiguresAsJson(std::get<ComparisonFigures>(held), ".");
    const double ssim = std::stod(Field(expected, "ssim"));
    EXPECT_GT(ssim, -1.0) << a << " " << b;
    EXPECT_LT(ssim, 1.0) << a << " " << b;
    for (const char* key : {"ssim_r", "ssim_g", "ssim_b"}) {
      EXPECT_NE(Field(expected, key), "null") << key;
    }

    CliServices services;
    services.ssim = true;
    const auto compared = ComparePair(dir.File(a), dir.File(b), services);
    ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(compared)) << a << " " << b;
    EXPECT_EQ(FiguresAsJson(std::get<ComparisonFigures>(compared), "."), expected) << a << " " << b;
  }
}

TEST(Ssim, APictureSmallerThanTheWindowHasNone) {
  TempDir dir;
  WriteBytes(dir.File("a.png"), NoisyRgbPng(10, 30, 7, 0));
  WriteBytes(dir.File("b.png"), NoisyRgbPng(10, 30, 8, 9));
  CliOptions options;
  options.ssim = true;
  options.reference = dir.File("a.png");
  options.distorted = dir.File("b.png");
  options.json = true;
  std::ostringstream json, err;
  ASSERT_EQ(RunCli(options, json, err, "."), 0) << err.str();
  EXPECT_NE(json.str().find("\"ssim\": null, \"ssim_r\": null, \"ssim_g\": null, "
                            "\"ssim_b\": null}"),
            std::string::npos)
      << json.str();
  options.json = false;
  std::ostringstream plain;
  ASSERT_EQ(RunCli(options, plain, err, ","), 0);
  EXPECT_EQ(plain.str().substr(plain.str().find('\n') + 1), "—\n");
  options.all = true;
  std::ostringstream all;
  ASSERT_EQ(RunCli(options, all, err, ","), 0);
  EXPECT_NE(all.str().find("height     30\nssim       —\nssim_r     —\n"), std::string::npos)
      << all.str();
}

// Identical pictures have an SSIM of exactly 1 in every plane; the plain output gives it on a
// second line, six decimals with the locale's separator.
TEST(Ssim, IdenticalPicturesGiveOneEverywhere) {
  TempDir dir;
  WriteBytes(dir.File("a.png"), NoisyRgbPng(20, 16, 9, 40));
  CliOptions options;
  options.ssim = true;
  options.reference = dir.File("a.png");
  options.distorted = dir.File("a.png");
  std::ostringstream plain, err;
  ASSERT_EQ(RunCli(options, plain, err, ","), 0) << err.str();
  EXPECT_EQ(plain.str(), "100,0\n1,000000\n");
  options.json = true;
  std::ostringstream json;
  ASSERT_EQ(RunCli(options, json, err, "."), 0);
  for (const char* key : {"ssim", "ssim_r", "ssim_g", "ssim_b"}) {
    EXPECT_EQ(Field(json.str(), key), "1") << key;
  }
}

// --pairs --ssim gives each pair's SSIM figures, the ones of the pair measured alone.
TEST(Ssim, BatchesGiveEachPairsFigures) {
  TempDir dir;
  WriteBytes(dir.File("a.png"), NoisyRgbPng(30, 20, 10, 0));
  WriteBytes(dir.File("b.png"), NoisyRgbPng(30, 20, 11, 20));
  WriteBytes(dir.File("c.png"), NoisyRgbPng(30, 5, 12, 0));
  std::istringstream list(dir.File("a.png") + "\t" + dir.File("b.png") + "\n" + dir.File("c.png") +
                          "\t" + dir.File("c.png") + "\n");
  BatchSettings settings;
  settings.services.ssim = true;
  std::ostringstream out, err;
  ASSERT_EQ(RunBatch(list, out, err, settings), 0) << out.str();
  std::istringstream lines(out.str());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  CliServices alone;
  alone.ssim = true;
  const auto compared = ComparePair(dir.File("a.png"), dir.File("b.png"), alone);
  const SsimFigures& ssim = *std::get<ComparisonFigures>(compared).ssim;
  EXPECT_EQ(Field(first, "ssim"), JsonNumber(*ssim.luma)) << first;
  EXPECT_EQ(Field(first, "ssim_b"), JsonNumber(*ssim.channels[2])) << first;
  EXPECT_EQ(Field(second, "ssim"), "null") << second;  // 5 rows: no window fits
}

// A picture held as colours: a corpus picture's distorted copy.
class HeldColours : public PixelSource {
 public:
  HeldColours(int width, int height, std::vector<Colour> colours)
      : width_(width), height_(height), colours_(std::move(colours)) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  Colour PixelAt(int x, int y) const override {
    return colours_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
  }

 private:
  int width_, height_;
  std::vector<Colour> colours_;
};

// Every good bitmap of the bitmap suite against a copy with noise of up to 24 levels on each
// channel: each of the four SSIMs agrees with the plain evaluation within 1e-6.
TEST(Ssim, CorpusPicturesAgreeWithThePlainEvaluation) {
  ZT_REQUIRE_CORPUS(corpus, "bmpsuite/g");
  std::mt19937 random(12);
  int measured = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".bmp") continue;
    const Picture picture = LoadByContent(entry.path().string());
    const PixelSource& source = picture.Pixels();
    const int w = source.Width(), h = source.Height();
    std::vector<Colour> noisy;
    testutils::Plane planes[2][4];
    for (auto& pair : planes) {
      for (auto& plane : pair) plane = {w, h, {}};
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Colour c = source.PixelAt(x, y);
        unsigned channels[3];
        for (int k = 0; k < 3; ++k) {
          const int level = int((c >> (8 * k)) & 0xFFu) + int(random() % 49) - 24;
          channels[k] = unsigned(std::clamp(level, 0, 255));
        }
        const Colour d = MakeColour(channels[0], channels[1], channels[2]);
        noisy.push_back(d);
        const Colour both[2] = {c, d};
        for (int which = 0; which < 2; ++which) {
          planes[which][0].samples.push_back(LumaOf(both[which]));
          for (int k = 0; k < 3; ++k) {
            planes[which][k + 1].samples.push_back(int((both[which] >> (8 * k)) & 0xFFu));
          }
        }
      }
    }
    const HeldColours distorted(w, h, noisy);
    const auto compared = ComparePictures(source, distorted, "", true);
    ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(compared)) << entry.path();
    const SsimFigures& ssim = *std::get<ComparisonFigures>(compared).ssim;
    const std::optional<double> engine[4] = {ssim.luma, ssim.channels[0], ssim.channels[1],
                                             ssim.channels[2]};
    for (int p = 0; p < 4; ++p) {
      const std::optional<double> plain = testutils::PlainSsim(planes[0][p], planes[1][p], 255);
      ASSERT_EQ(engine[p].has_value(), plain.has_value()) << entry.path();
      if (plain) {
        EXPECT_NEAR(*engine[p], *plain, 1e-6) << entry.path() << " plane " << p;
      }
    }
    ++measured;
  }
  EXPECT_GT(measured, 10);
}

}  // namespace
