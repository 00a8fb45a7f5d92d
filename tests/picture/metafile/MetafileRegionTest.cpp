// The region records of an EMF (FillRgn, FrameRgn, InvertRgn and PaintRgn) and of a WMF
// (FillRegion, FrameRegion, InvertRegion and PaintRegion on a region object), and the flood
// fills, which paint the region they find; each through a small file written here, drawn and
// decoded.
#include <gtest/gtest.h>

#include <QRect>
#include <initializer_list>
#include <string>
#include <vector>

#include "RecordedCalls.h"
#include "doubles/RecordingOutput.h"
#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/records/emf/EmfReader.h"
#include "testutils/MetafileWriter.h"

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

// A pixel and the colour it must have.
struct Probe {
  int x, y;
  Colour expected;
};
void ExpectPixels(const Raster& raster, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    EXPECT_EQ(At(raster, p.x, p.y), p.expected) << p.x << ", " << p.y;
  }
}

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
  ExpectPixels(r,
               {
                   {4, 5, red},     {5, 5, red},     {6, 5, kWhite},  {23, 5, red}, {22, 5, red},
                   {21, 5, kWhite}, {15, 2, red},    {15, 3, kWhite}, {15, 7, red}, {15, 6, kWhite},
                   {10, 12, red},   {11, 12, red},   {9, 12, kWhite}, {6, 17, red}, {6, 16, kWhite},
                   {8, 7, kWhite},  {24, 5, kWhite}, {3, 5, kWhite},  {12, 7, red},
               });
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

// --- WMF ------------------------------------------------------------------------------------

constexpr std::uint16_t kMetaSelectObject = 0x012D;
constexpr std::uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kMetaCreateRegion = 0x06FF;
constexpr std::uint16_t kMetaFillRegion = 0x0228;
constexpr std::uint16_t kMetaFrameRegion = 0x0429;
constexpr std::uint16_t kMetaInvertRegion = 0x012A;
constexpr std::uint16_t kMetaPaintRegion = 0x012B;

// A Region object ([MS-WMF] 2.2.1.5) of rectangles lying in bands of their own: the preamble,
// the scan count, the largest scan, the bounds, then a scan a rectangle.
std::vector<std::uint8_t> WmfRegion(const std::vector<QRect>& rects) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : {0u, 6u, 0u, 0u, 0u, std::uint32_t(rects.size()), 10u, 0u, 0u, 0u, 0u}) {
    Put16(out, v);
  }
  for (const QRect& r : rects) {
    for (int v : {2, r.top(), r.top() + r.height(), r.left(), r.left() + r.width(), 2}) {
      Put16(out, std::uint32_t(v));
    }
  }
  return out;
}

TEST(WmfRegionRecords, PaintTheRegionObjectTheyName) {
  WmfWriter file(Box(0, 0, 40, 24), 96);
  file.Add(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0})               // slot 0: red
      .AddBytes(kMetaCreateRegion, WmfRegion({QRect(2, 2, 6, 6)}))    // slot 1
      .AddBytes(kMetaCreateRegion, WmfRegion({QRect(12, 2, 10, 8)}))  // slot 2
      .AddBytes(kMetaCreateRegion, WmfRegion({QRect(26, 2, 4, 4)}))   // slot 3
      .AddBytes(kMetaCreateRegion, WmfRegion({QRect(32, 0, 8, 24)}))  // slot 4
      .Add(kMetaFillRegion, {1, 0})
      .Add(kMetaFrameRegion, {2, 0, 1, 2})  // one pixel high at top and bottom, two wide
      .Add(kMetaSelectObject, {0})
      .Add(kMetaPaintRegion, {3})
      .Add(kMetaInvertRegion, {4});
  const Raster r = RenderWmf(MemorySource(file.Bytes()));
  const Colour red = MakeColour(255, 0, 0);
  ExpectPixels(r,
               {
                   {2, 2, red},     {7, 7, red},      {8, 7, kWhite},   {7, 8, kWhite},  // fill
                   {12, 5, red},    {13, 5, red},     {14, 5, kWhite},  {21, 5, red},    // frame
                   {19, 5, kWhite}, {16, 2, red},     {16, 3, kWhite},  {16, 9, red},
                   {16, 8, kWhite}, {26, 2, red},     {29, 5, red},     {30, 5, kWhite},  // paint
                   {32, 0, kBlack}, {39, 23, kBlack}, {31, 12, kWhite},                   // invert
               });
}

TEST(WmfRegionRecords, AreDecodedOnlyWhenWhole) {
  const auto decode = [](WmfWriter file) { return DecodeWmf(file.Bytes()); };
  const auto with_objects = [](std::uint16_t function, std::initializer_list<std::int32_t> params) {
    WmfWriter file;
    file.Add(kMetaCreateBrushIndirect, {0, 0, 0, 0})
        .AddBytes(kMetaCreateRegion, WmfRegion({QRect(1, 2, 3, 4)}))
        .Add(function, params);
    return file;
  };
  const std::vector<std::string> made = {"CreateBrush 0 style 0 colour 000000 hatch 0",
                                         "CreateRegion 1 [1 2 4 6]"};
  const auto then = [&](const char* call) {
    std::vector<std::string> calls = made;
    if (call != nullptr) calls.emplace_back(call);
    return calls;
  };
  EXPECT_EQ(decode(with_objects(kMetaFrameRegion, {1, 0, 3, 4})),
            then("DrawRegionObject 1 frame brush 0 frame 4 3"));
  EXPECT_EQ(decode(with_objects(kMetaFillRegion, {1, 0})),
            then("DrawRegionObject 1 fill brush 0 frame 0 0"));
  EXPECT_EQ(decode(with_objects(kMetaInvertRegion, {1})),
            then("DrawRegionObject 1 invert brush 0 frame 0 0"));
  EXPECT_EQ(decode(with_objects(kMetaPaintRegion, {1})),
            then("DrawRegionObject 1 paint brush 0 frame 0 0"));
  // A frame without its width and height, and a region slot nothing was made in.
  EXPECT_EQ(decode(with_objects(kMetaFrameRegion, {1, 0})), then(nullptr));
  EXPECT_EQ(decode(with_objects(kMetaPaintRegion, {5})), then(nullptr));
}

// --- Flood fills ------------------------------------------------------------------------------

constexpr std::uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kMetaRectangle = 0x041B;
constexpr std::uint16_t kMetaFloodFill = 0x0419;
constexpr std::uint16_t kMetaExtFloodFill = 0x0548;
constexpr std::uint32_t kEmrExtFloodFill = 53;
constexpr std::uint32_t kEmrIntersectClipRect = 30;

// Two black frames on white; the first filled up to its frame, the second's inside and then
// the white around both filled as surfaces; a fill from a point on the frame fills nothing.
TEST(FloodFill, FillsUpToTheBorderOrTheSurfaceOfOneColour) {
  WmfWriter file(Box(0, 0, 40, 24), 96);
  file.Add(kMetaCreatePenIndirect, {0, 0, 0, 0, 0})      // slot 0: black, cosmetic
      .Add(kMetaCreateBrushIndirect, {1, 0, 0, 0})       // slot 1: BS_NULL
      .Add(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0})  // slot 2: red
      .Add(kMetaCreateBrushIndirect, {0, 0, 0x00FF, 0})  // slot 3: blue
      .Add(kMetaSelectObject, {0})
      .Add(kMetaSelectObject, {1})
      .Add(kMetaRectangle, {14, 14, 2, 2})
      .Add(kMetaRectangle, {14, 34, 2, 22})
      .Add(kMetaSelectObject, {2})
      .Add(kMetaFloodFill, {0, 0, 2, 2})                   // on the frame: nothing
      .Add(kMetaFloodFill, {0, 0, 8, 8})                   // up to black
      .Add(kMetaExtFloodFill, {1, 0xFFFF, 0x00FF, 8, 28})  // the white inside
      .Add(kMetaSelectObject, {3})
      .Add(kMetaExtFloodFill, {1, 0xFFFF, 0x00FF, 20, 38});  // the white outside
  const Raster r = RenderWmf(MemorySource(file.Bytes()));
  const Colour red = MakeColour(255, 0, 0);
  const Colour blue = MakeColour(0, 0, 255);
  ExpectPixels(r, {
                      {8, 8, red},
                      {3, 3, red},
                      {13, 13, red},
                      {2, 2, kBlack},
                      {14, 8, kBlack},
                      {28, 8, red},
                      {23, 3, red},
                      {22, 8, kBlack},
                      {15, 8, blue},
                      {0, 0, blue},
                      {39, 23, blue},
                      {18, 20, blue},
                  });
}

TEST(FloodFill, StartsOnlyInsideTheClipAndStaysInIt) {
  EmfWriter file(20, 20);
  RedBrush(file);
  file.Add(kSelectObject, {1})
      .Add(kEmrIntersectClipRect, {0, 0, 10, 10})
      .Add(kEmrExtFloodFill, {15, 15, 0xFFFFFF, 1})  // outside the clip: nothing
      .Add(kEmrExtFloodFill, {5, 5, 0xFFFFFF, 1});
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  const Colour red = MakeColour(255, 0, 0);
  EXPECT_EQ(At(r, 5, 5), red);
  EXPECT_EQ(At(r, 9, 9), red);
  EXPECT_EQ(At(r, 10, 9), kWhite);
  EXPECT_EQ(At(r, 15, 15), kWhite);
}

TEST(FloodFill, IsDecodedOnlyWhenWhole) {
  EXPECT_EQ(DecodeEmf(EmfWriter().Add(kEmrExtFloodFill, {3, 4, 0x123456, 1}).Bytes()),
            std::vector<std::string>{"ExtFloodFill 3 4 123456 mode 1"});
  EXPECT_TRUE(DecodeEmf(EmfWriter().Add(kEmrExtFloodFill, {3, 4, 0x123456}).Bytes()).empty());
  EXPECT_EQ(DecodeWmf(WmfWriter().Add(kMetaFloodFill, {0x3456, 0x12, 4, 3}).Bytes()),
            std::vector<std::string>{"ExtFloodFill 3 4 123456 mode 0"});
  EXPECT_EQ(DecodeWmf(WmfWriter().Add(kMetaExtFloodFill, {1, 0x3456, 0x12, 4, 3}).Bytes()),
            std::vector<std::string>{"ExtFloodFill 3 4 123456 mode 1"});
  EXPECT_TRUE(DecodeWmf(WmfWriter().Add(kMetaExtFloodFill, {1, 0x3456, 0x12, 4}).Bytes()).empty());
}

}  // namespace
