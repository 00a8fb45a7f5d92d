#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "BmpVariants.h"
#include "cli/CliRun.h"
#include "cli/DiffMap.h"
#include "cli/formats/ContentFormat.h"
#include "testutils/BmpWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

constexpr int kWidth = 80, kHeight = 40;
// The changed region: greys 100 against 150 (luminances 99 and 149, d = 50).
constexpr int kLeft = 20, kTop = 10, kRight = 30, kBottom = 15;

bool InRegion(int x, int y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; }

TestPicture Scene(bool changed) {
  TestPicture p(kWidth, kHeight, MakeColour(100, 100, 100));
  for (int y = kTop; y < kBottom && changed; ++y)
    for (int x = kLeft; x < kRight; ++x) p.at(x, y) = MakeColour(150, 150, 150);
  return p;
}

std::string Pgm(const TestPicture& p) {
  std::string text = "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  for (const Colour c : p.pixels) text += char(c & 0xFF);
  return text;
}

// The changed scene as RLE8: palette entry 0 grey 100, entry 1 grey 150.
std::vector<std::uint8_t> RleScene() {
  VariantPicture p{
      Depth::Rle8, kWidth, kHeight, false, {MakeColour(100, 100, 100), MakeColour(150, 150, 150)},
      {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.values.push_back(InRegion(x, y) ? 1 : 0);
  return EncodeVariant(p);
}

struct MapCase {
  const char* name;
  bool bitmaps;   // read a row at a time, else loaded (netpbm)
  bool top_down;  // the bitmaps' row order
  bool rle;       // the distorted bitmap in RLE8, read from the bottom up only
};

class DiffMapCases : public testing::TestWithParam<MapCase> {};

TEST_P(DiffMapCases, ShowsTheChangedRegionAndNothingElse) {
  const MapCase& c = GetParam();
  TempDir dir;
  CliOptions options;
  options.reference = dir.File("a");
  options.distorted = dir.File("b");
  options.diff_map = dir.File("map.png");
  if (c.bitmaps) {
    WriteBytes(options.reference, EncodeBmp(Scene(false), BmpLayout::Rgb24, c.top_down));
    WriteBytes(options.distorted, c.rle ? RleScene() : EncodeBmp(Scene(true), BmpLayout::Palette8));
  } else {
    const std::string a = Pgm(Scene(false)), b = Pgm(Scene(true));
    WriteBytes(options.reference, std::vector<std::uint8_t>(a.begin(), a.end()));
    WriteBytes(options.distorted, std::vector<std::uint8_t>(b.begin(), b.end()));
  }
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(options, out, err, "."), 0) << err.str();

  const Picture map = LoadByContent(options.diff_map);
  ASSERT_EQ(map.Width(), kWidth);
  ASSERT_EQ(map.Height(), kHeight);
  const auto colour = [](int d) {
    const DiffMapRgb& rgb = DiffMapPalette()[std::size_t(d)];
    return MakeColour(rgb[0], rgb[1], rgb[2]);
  };
  const Colour changed = colour(50);
  EXPECT_NE(changed, 0u);
  // The legend takes the bottom-right corner: a bar 20 wide (a quarter of the width) in a
  // white frame from (57, 32) to (78, 38).
  const auto in_legend = [](int x, int y) { return x >= 57 && y >= 32; };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (in_legend(x, y)) continue;
      ASSERT_EQ(map.Bitmap().PixelAt(x, y), InRegion(x, y) ? changed : 0u) << x << ", " << y;
    }
  }
  // The frame is white; the bar runs from black (d = 0) to the brightest colour (d = 254).
  EXPECT_EQ(map.Bitmap().PixelAt(57, 32), MakeColour(255, 255, 255));
  EXPECT_EQ(map.Bitmap().PixelAt(78, 38), MakeColour(255, 255, 255));
  EXPECT_EQ(map.Bitmap().PixelAt(58, 33), 0u);
  EXPECT_EQ(map.Bitmap().PixelAt(77, 33), colour(254));
}

INSTANTIATE_TEST_SUITE_P(Paths, DiffMapCases,
                         testing::Values(MapCase{"StreamedBottomUp", true, false, false},
                                         MapCase{"StreamedTopDown", true, true, false},
                                         MapCase{"StreamedWithRle", true, true, true},
                                         MapCase{"Loaded", false, false, false}),
                         [](const testing::TestParamInfo<MapCase>& info) {
                           return std::string(info.param.name);
                         });

std::vector<std::string> FolderListing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A map is written under another name and put in place only when whole: a writer given up
// half-way leaves the folder as it was, an older map included.
TEST(DiffMapWriter, PutsAMapInPlaceOnlyWhenItIsWhole) {
  TempDir dir;
  const std::string map = dir.File("map.png");
  WriteBytes(map, {'o', 'l', 'd'});
  const std::uint8_t lumas[4] = {0, 10, 20, 30}, zeros[4] = {};
  {
    DiffMapWriter writer(map, 4, 2);
    writer.AddRow(lumas, zeros);
    EXPECT_EQ(FolderListing(dir).size(), 2u);  // the map, and the one being written
  }
  EXPECT_EQ(FolderListing(dir), std::vector<std::string>{"map.png"});
  EXPECT_EQ(std::filesystem::file_size(map), 3u);
  {
    DiffMapWriter writer(map, 4, 2);
    writer.AddRow(lumas, zeros);
    writer.AddRow(zeros, lumas);
    writer.Finish();
  }
  EXPECT_EQ(FolderListing(dir), std::vector<std::string>{"map.png"});
  const Picture written = LoadByContent(map);
  EXPECT_EQ(written.Width(), 4);
  EXPECT_EQ(written.Height(), 2);
}

TEST(RunCli, ReportsADiffMapThatCannotBeWritten) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), EncodeBmp(Scene(false), BmpLayout::Rgb24));
  CliOptions options;
  options.reference = dir.File("a.bmp");
  options.distorted = dir.File("a.bmp");
  options.diff_map = dir.File("no/such/folder/map.png");
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(options, out, err, "."), 4);
  EXPECT_EQ(err.str(), options.diff_map + ": Cannot create file: No such file or directory\n");
  options.diff_map = "/dev/full";
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCli(options, out2, err2, "."), 4);
  EXPECT_EQ(err2.str().rfind("/dev/full: the difference map can't be written", 0), 0u)
      << err2.str();
}

}  // namespace
