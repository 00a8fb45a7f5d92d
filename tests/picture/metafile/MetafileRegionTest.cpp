// The region records of an EMF: FillRgn, FrameRgn, InvertRgn and PaintRgn, each through a
// small file written here, drawn and decoded.
#include <gtest/gtest.h>

#include <QRect>
#include <string>
#include <vector>

#include "MetafileWriter.h"
#include "RecordedCalls.h"
#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/RecordingOutput.h"
#include "picture/metafile/emf/EmfReader.h"

namespace {

using namespace testing_metafile;

constexpr int kSelectObject = 37;
constexpr int kCreateBrushIndirect = 39;
constexpr std::uint32_t kFillRgn = 71;
constexpr std::uint32_t kFrameRgn = 72;
constexpr std::uint32_t kInvertRgn = 73;
constexpr std::uint32_t kPaintRgn = 74;
constexpr std::int32_t kStock = std::int32_t(0x80000000);
constexpr std::int32_t kBlackBrush = 4;

// RegionData ([MS-EMF] 2.2.24): its header, then the rectangles, right and bottom edges out.
std::vector<std::uint8_t> RegionData(const std::vector<QRect>& rects) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : {32u, 1u, std::uint32_t(rects.size()), std::uint32_t(rects.size() * 16)}) {
    Put32(out, v);
  }
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // bounds, unused
  for (const QRect& r : rects) {
    for (int v : {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}) {
      Put32(out, std::uint32_t(v));
    }
  }
  return out;
}

// A region record: bounds, the region's size, `fields` (brush, frame size), the region.
std::vector<std::uint8_t> RegionRecord(const std::vector<std::int32_t>& fields,
                                       const std::vector<QRect>& rects) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  const std::vector<std::uint8_t> data = RegionData(rects);
  Put32(out, std::uint32_t(data.size()));
  for (std::int32_t v : fields) Put32(out, std::uint32_t(v));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Colour At(const Raster& raster, int x, int y) { return raster.PixelAt(x, y) & 0xFFFFFF; }
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0;

// A red brush in slot 1.
EmfWriter& RedBrush(EmfWriter& file) {
  return file.Add(kCreateBrushIndirect, {1, 0, int(MakeColour(255, 0, 0)), 0});
}

TEST(RegionRecords, FillTheRegionWithTheBrushTheyName) {
  EmfWriter file(40, 24);
  RedBrush(file);
  // Two rectangles, the second one jutting out of the first one's right side.
  file.AddBytes(kFillRgn, RegionRecord({1}, {QRect(2, 2, 6, 6), QRect(8, 4, 4, 2)}));
  // A stock brush, by index, leaves the selected brush as it was.
  file.AddBytes(kFillRgn, RegionRecord({kStock | kBlackBrush}, {QRect(20, 2, 4, 4)}));
  file.Add(kSelectObject, {1});
  file.AddBytes(kPaintRgn, RegionRecord({}, {QRect(30, 2, 4, 4)}));
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  const Colour red = MakeColour(255, 0, 0);
  EXPECT_EQ(At(r, 2, 2), red);
  EXPECT_EQ(At(r, 7, 7), red);
  EXPECT_EQ(At(r, 8, 7), kWhite);  // right and bottom edges left out
  EXPECT_EQ(At(r, 11, 5), red);
  EXPECT_EQ(At(r, 12, 5), kWhite);
  EXPECT_EQ(At(r, 23, 5), kBlack);
  EXPECT_EQ(At(r, 24, 5), kWhite);
  EXPECT_EQ(At(r, 30, 2), red);  // PaintRgn: the current brush
  EXPECT_EQ(At(r, 33, 5), red);
  EXPECT_EQ(At(r, 34, 5), kWhite);
}

TEST(RegionRecords, FrameTheRegionWithAFrameOfTheGivenWidthAndHeight) {
  EmfWriter file(40, 24);
  RedBrush(file);
  // Two pixels wide at the sides, one high at top and bottom; an L-shaped region, whose inner
  // corner is framed as well.
  file.AddBytes(kFrameRgn, RegionRecord({1, 2, 1}, {QRect(4, 2, 20, 6), QRect(4, 8, 8, 10)}));
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  const Colour red = MakeColour(255, 0, 0);
  struct Probe {
    int x, y;
    Colour expected;
  };
  const Probe probes[] = {
      {4, 5, red},     {5, 5, red},     {6, 5, kWhite},  {23, 5, red}, {22, 5, red},
      {21, 5, kWhite}, {15, 2, red},    {15, 3, kWhite}, {15, 7, red}, {15, 6, kWhite},
      {10, 12, red},   {11, 12, red},   {9, 12, kWhite}, {6, 17, red}, {6, 16, kWhite},
      {8, 7, kWhite},  {24, 5, kWhite}, {3, 5, kWhite},  {12, 7, red},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(At(r, p.x, p.y), p.expected) << p.x << ", " << p.y;
  }
}

TEST(RegionRecords, InvertTheRegionsPixels) {
  EmfWriter file(20, 20);
  // Black on the left half, then a region across both halves inverted.
  file.Add(76, {0, 0, 0, 0, 0, 0, 10, 20, 0x00000042, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  file.AddBytes(kInvertRgn, RegionRecord({}, {QRect(5, 5, 10, 10)}));
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  EXPECT_EQ(At(r, 6, 6), kWhite);
  EXPECT_EQ(At(r, 12, 6), kBlack);
  EXPECT_EQ(At(r, 4, 6), kBlack);
  EXPECT_EQ(At(r, 15, 6), kWhite);
}

TEST(RegionRecords, AreDecodedOnlyWhenWhole) {
  const std::vector<std::uint8_t> whole = RegionRecord({1, 3, 4}, {QRect(1, 2, 3, 4)});
  EXPECT_EQ(DecodeEmf(EmfWriter().AddBytes(kFrameRgn, whole).Bytes()),
            std::vector<std::string>{"DrawRegion frame brush 1 frame 3 4 [1 2 4 6]"});
  // Cut inside the region's header: shorter than the record's fixed part.
  EXPECT_TRUE(
      DecodeEmf(EmfWriter().AddBytes(kFrameRgn, {whole.begin(), whole.begin() + 40}).Bytes())
          .empty());
  // Whole header, but the rectangle it counts is missing.
  std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 16);
  EXPECT_TRUE(DecodeEmf(EmfWriter().AddBytes(kFrameRgn, cut).Bytes()).empty());
  // No brush slot 0 and none past the object table.
  EXPECT_TRUE(
      DecodeEmf(EmfWriter().AddBytes(kFillRgn, RegionRecord({0}, {QRect(1, 2, 3, 4)})).Bytes())
          .empty());
  EXPECT_EQ(
      DecodeEmf(EmfWriter().AddBytes(kInvertRgn, RegionRecord({}, {QRect(1, 2, 3, 4)})).Bytes()),
      std::vector<std::string>{"DrawRegion invert brush 0 frame 0 0 [1 2 4 6]"});
}

}  // namespace
