// What a small file can't buy: the memory of a bitmap inside a record, and work beyond the
// budget. Each case is a file written here whose expensive record is skipped and counted,
// while the cheap rectangle after it is still drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

bool IsDark(const Raster& r, int x, int y) { return (r.PixelAt(x, y) & 0xFF) < 128; }

// A black pen and a black brush, stock objects.
EmfWriter& Black(EmfWriter& w) { return w.Add(37, {int(0x80000007)}).Add(37, {int(0x80000004)}); }

// EMR_STRETCHDIBITS ([MS-EMF] 2.3.1.7) of a `side` × `side` RLE8 DIB whose stream ends at
// once, so that every pixel keeps index 0 (black), drawn into (0, 0, 24, 24). 232 bytes
// whatever the side: a few bytes of RLE legally cover any picture.
EmfWriter& RleStretchDiBits(EmfWriter& w, int side) {
  return w.Add(81, {0,         0,          0,    0,  // bounds
                    0,         0,          0,    0,
                    side,      side,                  // destination origin, source rectangle
                    80,        48,         128,  4,   // BITMAPINFO and bits: offsets, sizes
                    0,         0x00CC0020, 24,   24,  // DIB_RGB_COLORS, SRCCOPY, destination extent
                    40,        side,       side, 0x00080001,  // BITMAPINFOHEADER: 8 bits, one plane
                    1,         4,          0,    0,
                    2,         0,         // BI_RLE8, image size, resolution, 2 colours
                    0,         0xFFFFFF,  // black, white
                    0x00000100});         // end of bitmap
}

TEST(RecordBitmap, BeyondARecordsMemoryIsSkippedAndCounted) {
  // 8000 × 8000 at a byte a pixel is 64 MB, twice what a record of a small picture may take.
  EmfWriter huge;
  RleStretchDiBits(Black(huge), 8000).Add(43, {30, 30, 40, 40});
  PlaybackStats stats;
  const Raster drawn = RenderEmf(MemorySource(huge.Bytes()), ReadLimits{}, &stats);
  EXPECT_EQ(stats.refused_bitmaps, 1u);
  EXPECT_FALSE(IsDark(drawn, 10, 10));
  EXPECT_TRUE(IsDark(drawn, 35, 35));

  // The same record of an ordinary size is drawn.
  EmfWriter fits;
  RleStretchDiBits(Black(fits), 2000);
  PlaybackStats fits_stats;
  const Raster fitted = RenderEmf(MemorySource(fits.Bytes()), ReadLimits{}, &fits_stats);
  EXPECT_EQ(fits_stats.refused_bitmaps, 0u);
  EXPECT_TRUE(IsDark(fitted, 10, 10));
  EXPECT_FALSE(IsDark(fitted, 30, 30));
}

TEST(RecordBitmap, FollowsTheCallersMemoryBudget) {
  EmfWriter file;
  RleStretchDiBits(Black(file), 2000);
  ReadLimits limits;
  limits.max_raster_bytes = 1 << 20;
  PlaybackStats stats;
  const Raster drawn = RenderEmf(MemorySource(file.Bytes()), limits, &stats);
  EXPECT_EQ(stats.refused_bitmaps, 1u);
  EXPECT_FALSE(IsDark(drawn, 10, 10));
}

// --- Work ----------------------------------------------------------------------------------

std::vector<std::uint8_t> Utf16Text(std::size_t count) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) Put16(out, 'W');
  return out;
}

// A font `height` logical units high in slot 1, selected.
EmfWriter& HugeFont(EmfWriter& w, int height) {
  std::vector<std::uint8_t> p;
  Put32(p, 1);
  for (int v : {-height, 0, 0, 0, 400}) Put32(p, std::uint32_t(v));
  for (int i = 0; i < 8 + 64; ++i) p.push_back(0);
  return w.AddBytes(82, p).Add(37, {1});
}

// EMR_EXTTEXTOUTW of `count` characters at (0, 40).
std::vector<std::uint8_t> ManyGlyphs(std::size_t count) {
  std::vector<std::uint8_t> p;
  for (int v : {0, 0, 0, 0, 1}) Put32(p, std::uint32_t(v));
  PutFloat(p, 1);
  PutFloat(p, 1);
  for (std::uint32_t v : {0u, 40u, std::uint32_t(count), 76u, 0x100u, 0u}) Put32(p, v);
  // ETO_NO_RECT: no rectangle; offDx 0 above; four words of padding up to offset 76.
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  const std::vector<std::uint8_t> text = Utf16Text(count);
  p.insert(p.end(), text.begin(), text.end());
  return p;
}

// EMR_POLYLINE16 of `count` points between opposite corners of the picture.
std::vector<std::uint8_t> ZigZag(std::uint32_t count) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Put16(p, (i % 2) ? 47 : 0);
    Put16(p, (i % 4) < 2 ? 0 : 47);
  }
  return p;
}

// EMR_EXTSELECTCLIPRGN ([MS-EMF] 2.3.2.2) of `count` one-pixel rectangles, RGN_AND.
std::vector<std::uint8_t> ManyClipRects(std::uint32_t count) {
  std::vector<std::uint8_t> p;
  Put32(p, 32 + 16 * count);
  Put32(p, 1);
  for (std::uint32_t v : {32u, 1u, count, 16 * count, 0u, 0u, 48u, 48u}) Put32(p, v);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t x = (i * 7) % 47;
    const std::uint32_t y = (i * 13) % 47;
    for (std::uint32_t v : {x, y, x + 1, y + 1}) Put32(p, v);
  }
  return p;
}

struct CostCase {
  const char* name;
  std::vector<std::uint8_t> file;
};
void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }

class WorkBudget : public ::testing::TestWithParam<CostCase> {};

// The expensive record is skipped before any of its work is done, and counted; the
// rectangle drawn after a clip is reset shows that playback went on.
TEST_P(WorkBudget, SkipsWhatWouldOverrunIt) {
  PlaybackStats stats;
  const Raster drawn = RenderEmf(MemorySource(GetParam().file), ReadLimits{}, &stats);
  EXPECT_GE(stats.over_budget, 1u);
  EXPECT_TRUE(IsDark(drawn, 45, 45));
}

// A black pen and brush, `record` of type `type`, the default clip and a rectangle.
std::vector<std::uint8_t> ThenRectangle(std::uint32_t type, std::vector<std::uint8_t> record,
                                        int font_height = 0) {
  EmfWriter w;
  Black(w);
  if (font_height != 0) HugeFont(w, font_height);
  return w.AddBytes(type, std::move(record)).Add(75, {0, 5}).Add(43, {44, 44, 47, 47}).Bytes();
}

// `count` outlines of the whole picture under R2_XORPEN, then R2_COPYPEN again. Each is drawn
// on a layer the size of its bounds and combined pixel by pixel, which costs its area, where a
// plain outline costs its length.
std::vector<std::uint8_t> ManyCombinedOutlines(int count) {
  EmfWriter w;
  Black(w).Add(37, {int(0x80000005)}).Add(20, {7});  // NULL_BRUSH, R2_XORPEN
  for (int i = 0; i < count; ++i) w.Add(43, {0, 0, 48, 48});
  return Black(w.Add(20, {13})).Add(43, {44, 44, 47, 47}).Bytes();
}

// `count` flood fills with the white brush up to a colour the picture lacks: each reaches
// every pixel of it.
std::vector<std::uint8_t> ManyFloodFills(int count) {
  EmfWriter w;
  w.Add(37, {int(0x80000000)});  // WHITE_BRUSH
  for (int i = 0; i < count; ++i) w.Add(53, {1, 1, 0x123456, 0});
  return Black(w).Add(43, {44, 44, 47, 47}).Bytes();
}

// A polyline of `count` segments across the picture with a 40-pixel geometric pen whose own
// style is one unit on, one off (EMR_EXTCREATEPEN, PS_USERSTYLE).
std::vector<std::uint8_t> FinelyDashedWidePen(std::uint32_t count) {
  std::vector<std::uint8_t> pen;
  for (std::uint32_t v : {1u, 0u, 0u, 0u, 0u, 0x10007u, 40u, 0u, 0u, 0u, 2u, 1u, 1u}) {
    Put32(pen, v);
  }
  EmfWriter w;
  Black(w).AddBytes(95, pen).Add(37, {1});
  return w.AddBytes(87, ZigZag(count)).Add(75, {0, 5}).Add(43, {44, 44, 47, 47}).Bytes();
}

const CostCase kCostCases[] = {
    // 10,000 outlines under a raster operation: their layers' areas overrun the budget, their
    // lengths alone would not.
    {"OutlinesCombinedByARasterOperation", ManyCombinedOutlines(10000)},
    // 2000 glyphs of a 3000-pixel font: each is rasterised at its size wherever it lands.
    {"TextOfManyHugeGlyphs", ThenRectangle(84, ManyGlyphs(2000), 3000)},
    // 700,000 segments across the picture: their length, not their bounding box, is the cost.
    {"PolylineOfManySegments", ThenRectangle(87, ZigZag(700000))},
    // 300,000 clip rectangles: each is paid for as the region is built.
    {"ClipRegionOfManyRectangles", ThenRectangle(75, ManyClipRects(300000))},
    // 10,000 flood fills of the whole picture: each looks at every pixel.
    {"FloodFillsOfTheWholePicture", ManyFloodFills(10000)},
    // 2000 segments dashed every pixel by a 40-pixel pen: each dash is a figure with its own
    // caps, the pen's width squared, where the stroke's length times its width is far less.
    {"DashesOfAWidePen", FinelyDashedWidePen(2000)},
};

INSTANTIATE_TEST_SUITE_P(Emf, WorkBudget, ::testing::ValuesIn(kCostCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
