// The figures beyond the one number, on pairs whose values are worked out by hand: LumaOf as
// 0.3 R + 0.59 G + 0.11 B truncated (greys k give k - 1), PSNR = 10 log10(65025 W H / SSE),
// the logarithms evaluated independently (Python's decimal, 30 digits).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/CliRun.h"
#include "testutils/BmpWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

struct FiguresCase {
  const char* name;
  TestPicture reference;
  TestPicture distorted;
  long double psnr, psnr_r, psnr_g, psnr_b, psnr_rgb;
  const char* sse;
  const char* mse;
  const char* max_diff;
  const char* differing;
};

void PrintTo(const FiguresCase& c, std::ostream* os) { *os << c.name; }

TestPicture Row(std::initializer_list<Colour> colours) {
  TestPicture p(int(colours.size()), 1);
  int x = 0;
  for (const Colour c : colours) p.at(x++, 0) = c;
  return p;
}

// The raw text of a JSON field, up to the next comma or brace.
std::string Field(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\": ";
  const std::size_t at = json.find(head);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + head.size();
  return json.substr(start, json.find_first_of(",}", start) - start);
}

class FiguresCases : public testing::TestWithParam<FiguresCase> {};

TEST_P(FiguresCases, JsonCarriesEveryFigure) {
  const FiguresCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), EncodeBmp(c.reference, BmpLayout::Rgb24));
  WriteBytes(dir.File("b.bmp"), EncodeBmp(c.distorted, BmpLayout::Rgb24));
  CliOptions options;
  options.json = true;
  options.reference = dir.File("a.bmp");
  options.distorted = dir.File("b.bmp");
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(options, out, err, "."), 0) << err.str();
  const std::string json = out.str();
  const std::pair<const char*, long double> decibels[] = {{"psnr", c.psnr},
                                                          {"psnr_r", c.psnr_r},
                                                          {"psnr_g", c.psnr_g},
                                                          {"psnr_b", c.psnr_b},
                                                          {"psnr_rgb", c.psnr_rgb}};
  for (const auto& [key, expected] : decibels) {
    EXPECT_NEAR(std::strtold(Field(json, key).c_str(), nullptr), expected, 1e-13L)
        << key << " in " << json;
  }
  EXPECT_EQ(Field(json, "sse"), c.sse);
  EXPECT_EQ(Field(json, "mse"), c.mse);
  EXPECT_EQ(Field(json, "max_diff"), c.max_diff);
  EXPECT_EQ(Field(json, "differing"), c.differing);
  EXPECT_EQ(Field(json, "width"), std::to_string(c.reference.width));
  EXPECT_EQ(Field(json, "height"), std::to_string(c.reference.height));
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, FiguresCases,
    testing::Values(
        // Luminances 76 and 28 against 0: SSE 76^2 + 28^2 = 6560 over 2 pixels; red and blue
        // each differ by 255 at one pixel (10 log10 2), green nowhere; pooled, 2 x 255^2 over
        // 6 samples (10 log10 3).
        FiguresCase{"PureRedAndBlueAgainstBlack",
                    Row({MakeColour(255, 0, 0), MakeColour(0, 0, 255)}), Row({0, 0}),
                    12.9720651715623126109L, 3.01029995663981195214L, 100.0L,
                    3.01029995663981195214L, 4.77121254719662437295L, "6560", "3280", "76", "2"},
        // 9 x 0.11 = 0.99 truncates to 0: the luminances agree, the blue channel does not;
        // pooled, 81 over 3 samples.
        FiguresCase{"BlueTooFaintForTheLuminance", Row({MakeColour(0, 0, 9)}), Row({0}), 100.0L,
                    100.0L, 100.0L, 29.0459534198926059206L, 33.8171659670892302936L, "0", "0", "0",
                    "0"},
        // Greys 101 and 102: luminances 100 and 101; every sum of squares is 1, so every PSNR
        // is capped at 100, yet one pixel differs. Pooled, the channels' sums make 3, which is
        // not capped: 10 log10(65025 x 3 / 3).
        FiguresCase{"OneLevelApartIsCappedButNotPooled", Row({MakeColour(101, 101, 101)}),
                    Row({MakeColour(102, 102, 102)}), 100.0L, 100.0L, 100.0L, 100.0L,
                    48.1308036086791034124L, "1", "1", "1", "1"},
        // Luminance 254 against 0 at one of four pixels: 10 log10(65025 x 4 / 64516); pooled,
        // 3 x 255^2 over 12 samples.
        FiguresCase{"OneWhitePixelOfFour", Row({MakeColour(255, 255, 255), 0, 0, 0}),
                    Row({0, 0, 0, 0}), 6.05472918955996612749L, 6.02059991327962390427L,
                    6.02059991327962390427L, 6.02059991327962390427L, 6.02059991327962390427L,
                    "64516", "16129", "254", "1"}),
    [](const testing::TestParamInfo<FiguresCase>& info) { return std::string(info.param.name); });

TEST(RunCli, AllPrintsTheFiguresAsAlignedText) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"),
             EncodeBmp(Row({MakeColour(255, 0, 0), MakeColour(0, 0, 255)}), BmpLayout::Rgb24));
  WriteBytes(dir.File("b.bmp"), EncodeBmp(Row({0, 0}), BmpLayout::Rgb24));
  WriteBytes(dir.File("c.bmp"), EncodeBmp(Row({0, 0, 0}), BmpLayout::Rgb24));
  CliOptions options;
  options.all = true;
  options.reference = dir.File("a.bmp");
  options.distorted = dir.File("b.bmp");
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(options, out, err, ","), 0);
  EXPECT_EQ(out.str(),
            "psnr       13,0\n"
            "psnr_r     3,0\n"
            "psnr_g     100,0\n"
            "psnr_b     3,0\n"
            "psnr_rgb   4,8\n"
            "mse        3280\n"
            "sse        6560\n"
            "max_diff   76\n"
            "differing  2\n"
            "width      2\n"
            "height     1\n");
  options.distorted = dir.File("c.bmp");
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCli(options, out2, err2, ","), 1);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "Изображения должны быть одного размера\n");
}

}  // namespace
