// --ssim and --ms-ssim on the command line: every way a pair is read (loaded, streamed in
// blocks over the threads, streamed from the top or the bottom through the ring) gives the same
// bits, and a picture too small for the window says it has no SSIM. The engines' exactness is
// shown in tests/measure/SsimTest.cpp and MultiScaleSsimTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "testutils/PlainMsSsim.h"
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

// A pair large enough for the five scales, with odd sides, as BMP (bottom up, which alone would
// be shared out in blocks of rows), top-down BMP and PNG files, and an RLE bitmap (readable
// only from the bottom up: loaded). --ms-ssim gives ms_ssim, the same number whichever files
// hold the pair, the plain evaluation's on their luminances; every other figure is the one
// given without it.
TEST(MsSsim, EveryWayOfReadingGivesTheSameNumber) {
  TempDir dir;
  const int w = 181, h = 177;
  std::mt19937 random(40);
  TestPicture pictures[2] = {TestPicture(w, h), TestPicture(w, h)};
  testutils::Plane lumas[2] = {{w, h, {}}, {w, h, {}}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int base = int(128 + 90 * std::sin(x / 7.0) * std::cos(y / 11.0));
      unsigned levels[3];
      for (int c = 0; c < 3; ++c) levels[c] = unsigned(std::clamp(base + 20 * c, 0, 255));
      pictures[0].at(x, y) = MakeColour(levels[0], levels[1], levels[2]);
      for (unsigned& level : levels)
        level = unsigned(std::clamp(int(level) + int(random() % 41) - 20, 0, 255));
      pictures[1].at(x, y) = MakeColour(levels[0], levels[1], levels[2]);
      for (int which = 0; which < 2; ++which)
        lumas[which].samples.push_back(LumaOf(pictures[which].at(x, y)));
    }
  }
  for (int which = 0; which < 2; ++which) {
    const std::string name = which == 0 ? "a" : "b";
    WriteBytes(dir.File(name + ".bmp"), EncodeBmp(pictures[which], BmpLayout::Rgb24));
    WriteBytes(dir.File(name + "-top-down.bmp"),
               EncodeBmp(pictures[which], BmpLayout::Rgb24, true));
    std::vector<std::uint8_t> samples;
    for (const Colour c : pictures[which].pixels) {
      for (int k = 0; k < 3; ++k) samples.push_back(std::uint8_t((c >> (8 * k)) & 0xFFu));
    }
    WriteBytes(dir.File(name + ".png"), Png(w, h, 2, 8, samples));
  }
  const double plain = *testutils::PlainMsSsim(lumas[0], lumas[1]);
  CliOptions options;
  options.json = true;
  options.ssim = true;
  std::string expected;  // the figures of --ssim alone, with ms_ssim's place marked
  for (const auto& [a, b] : {std::pair{"a.bmp", "b.bmp"},
                             {"a-top-down.bmp", "b.bmp"},
                             {"a.png", "b.png"},
                             {"a.png", "b.bmp"}}) {
    options.reference = dir.File(a);
    options.distorted = dir.File(b);
    options.ms_ssim = false;
    std::ostringstream without, with, err;
    ASSERT_EQ(RunCli(options, without, err, "."), 0) << err.str();
    options.ms_ssim = true;
    ASSERT_EQ(RunCli(options, with, err, "."), 0) << err.str();
    const std::string number = Field(with.str(), "ms_ssim");
    EXPECT_NEAR(std::stod(number), plain, 1e-9) << a << " " << b;
    std::string rest = with.str();
    rest.erase(rest.find(", \"ms_ssim\": "), std::string(", \"ms_ssim\": ").size() + number.size());
    EXPECT_EQ(rest, without.str()) << a << " " << b;
    if (expected.empty()) expected = with.str();
    EXPECT_EQ(with.str(), expected) << a << " " << b;
  }

  // Read only from the bottom up, an RLE bitmap is loaded: the figures of the loaded pair.
  WriteBytes(dir.File("rle8.bmp"), EncodeVariant(MakeVariant(Depth::Rle8, w, h, false, 41)));
  WriteBytes(dir.File("pal8.bmp"), EncodeVariant(MakeVariant(Depth::Pal8, w, h, false, 42)));
  const Picture held_a = LoadByContent(dir.File("rle8.bmp"));
  const Picture held_b = LoadByContent(dir.File("pal8.bmp"));
  const auto held = ComparePictures(held_a.Pixels(), held_b.Pixels(), "", false, true);
  ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(held));
  ASSERT_TRUE(std::get<ComparisonFigures>(held).ms_ssim.has_value());
  CliServices services;
  services.ms_ssim = true;
  const auto compared = ComparePair(dir.File("rle8.bmp"), dir.File("pal8.bmp"), services);
  ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(compared));
  EXPECT_EQ(FiguresAsJson(std::get<ComparisonFigures>(compared), "."),
            FiguresAsJson(std::get<ComparisonFigures>(held), "."));
}

// The text forms: a line of its own after --ssim's, six decimals with the locale's separator,
// a row of --all, and "—" (JSON null) for a picture with a side under 176, also in batches.
TEST(MsSsim, ShowsItselfAndSaysWhenAPictureHasNone) {
  TempDir dir;
  WriteBytes(dir.File("a.png"), NoisyRgbPng(200, 176, 50, 0));
  WriteBytes(dir.File("small.png"), NoisyRgbPng(200, 175, 51, 0));
  CliOptions options;
  options.ssim = true;
  options.ms_ssim = true;
  options.reference = options.distorted = dir.File("a.png");
  std::ostringstream plain, err;
  ASSERT_EQ(RunCli(options, plain, err, ","), 0) << err.str();
  EXPECT_EQ(plain.str(), "100,0\n1,000000\n1,000000\n");
  options.all = true;
  std::ostringstream all;
  ASSERT_EQ(RunCli(options, all, err, ","), 0) << err.str();
  EXPECT_NE(all.str().find("ssim_b     1,000000\nms_ssim    1,000000\n"), std::string::npos)
      << all.str();

  std::istringstream list(dir.File("a.png") + "\t" + dir.File("a.png") + "\n" +
                          dir.File("small.png") + "\t" + dir.File("small.png") + "\n");
  BatchSettings settings;
  settings.services.ms_ssim = true;
  std::ostringstream out;
  ASSERT_EQ(RunBatch(list, out, err, settings), 0) << out.str();
  std::istringstream lines(out.str());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(Field(first, "ms_ssim"), "1") << first;
  EXPECT_EQ(Field(second, "ms_ssim"), "null") << second;
  EXPECT_EQ(Field(second, "ssim"), "(missing)") << "--ms-ssim implies no --ssim";

  options.ssim = false;
  options.all = false;
  options.reference = options.distorted = dir.File("small.png");
  std::ostringstream none;
  ASSERT_EQ(RunCli(options, none, err, ","), 0) << err.str();
  EXPECT_EQ(none.str(), "100,0\n—\n");
}

// Video has no multi-scale SSIM: asked for by the video options or by YUV4MPEG2 inputs, it is
// a usage error.
TEST(MsSsim, IsAUsageErrorForVideo) {
  EXPECT_EQ(ParseCliOptions({"--ms-ssim", "--frames", "3", "a", "b"}).error,
            "--ms-ssim is for pictures, not video");
  TempDir dir;
  const std::string y4m = "YUV4MPEG2 W4 H2 F25:1 Cmono\nFRAME\n12345678";
  WriteBytes(dir.File("a.y4m"), std::vector<std::uint8_t>(y4m.begin(), y4m.end()));
  CliOptions options;
  options.ms_ssim = true;
  options.json = true;
  options.reference = options.distorted = dir.File("a.y4m");
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(options, out, err, "."), 2);
  EXPECT_NE(out.str().find("--ms-ssim is for pictures, not video"), std::string::npos) << out.str();
}

}  // namespace
