// Metafiles played into pixels: natural sizes, refusals, the GDI's pixel rules, every map mode,
// the world transform, clipping and text, each through a small file written here.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/device/GdiDevice.h"
#include "picture/metafile/paint/PainterSurface.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

Raster PlayEmfBytes(const std::vector<std::uint8_t>& bytes) {
  return RenderEmf(MemorySource(bytes));
}
Raster PlayWmfBytes(const std::vector<std::uint8_t>& bytes) {
  return RenderWmf(MemorySource(bytes));
}

bool IsDark(const Raster& r, int x, int y) { return (r.PixelAt(x, y) & 0xFF) < 128; }

// The smallest rectangle holding every dark pixel; empty when there is none.
QRect DarkBounds(const Raster& r) {
  QRect bounds;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) {
      if (IsDark(r, x, y)) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// A black pen and a black brush; the stock objects need no slots.
EmfWriter& Black(EmfWriter& w) { return w.Add(37, {int(0x80000007)}).Add(37, {int(0x80000004)}); }

// --- Sizes ---------------------------------------------------------------------------------

struct SizeCase {
  const char* name;
  bool emf;
  std::vector<std::uint8_t> file;
  QSize size;
  bool probed;  // whether the header alone gives it
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class NaturalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(NaturalSize, ComesFromTheHeaderOrTheDrawing) {
  const SizeCase& c = GetParam();
  const MemorySource file(c.file);
  const Raster raster = c.emf ? RenderEmf(file) : RenderWmf(file);
  EXPECT_EQ(QSize(raster.Width(), raster.Height()), c.size);
  const std::optional<QSize> probed = c.emf ? ProbeEmfSize(file) : ProbeWmfSize(file);
  if (c.probed) {
    EXPECT_EQ(probed, c.size);
  } else {
    EXPECT_FALSE(probed.has_value());
  }
}

const SizeCase kSizes[] = {
    // round(2540 × 96 / 2540) = 96; round(1000 × 96 / 2540) = 37.8 → 38.
    {"EmfFrameAt96PixelsPerInch",
     true,
     EmfWriter().Frame(Box(0, 0, 2540, 1000)).Bytes(),
     {96, 38},
     true},
    {"EmfFrameAwayFromTheOrigin",
     true,
     EmfWriter().Frame(Box(1000, 2000, 1635, 2635)).Bytes(),
     {24, 24},
     true},
    // An empty frame: the bounds, 30 × 20 device pixels at 96 per inch.
    {"EmfWithoutFrameUsesItsBounds",
     true,
     EmfWriter().Frame(Box(0, 0, 0, 0)).Bounds(Box(10, 10, 39, 29)).Bytes(),
     {30, 20},
     true},
    // 1440 units per inch: 2880 × 720 units are 2 × 0.5 inches.
    {"PlaceableWmfBoxOverItsUnitsPerInch",
     false,
     WmfWriter(Box(0, 0, 2880, 720), 1440).Bytes(),
     {192, 48},
     true},
    {"PlaceableWmfWithBoxCornersSwapped",
     false,
     WmfWriter(Box(100, 100, 0, 0), 100).Bytes(),
     {96, 96},
     true},
    {"WmfFirstWindowExtent",
     false,
     WmfWriter().Add(0x020C, {-30, 40}).Add(0x020C, {5, 5}).Bytes(),
     {40, 30},
     true},
    {"WmfWithoutWindowMeasuresItsDrawing",
     false,
     WmfWriter().Add(0x041B, {40, 60, 10, 20}).Add(0x0214, {40, 60}).Add(0x0213, {45, 70}).Bytes(),
     {50, 35},
     false},
};

INSTANTIATE_TEST_SUITE_P(Metafiles, NaturalSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// A WMF with neither a placeable box nor a window is as large as what it draws, where its own
// mapping records put it, so that the drawing reaches every edge of the picture.
struct MeasuredCase {
  const char* name;
  std::vector<std::uint8_t> file;
  QSize size;
};
void PrintTo(const MeasuredCase& c, std::ostream* os) { *os << c.name; }

class MeasuredWmf : public ::testing::TestWithParam<MeasuredCase> {};

TEST_P(MeasuredWmf, ReachesEveryEdgeOfItsPicture) {
  const MeasuredCase& c = GetParam();
  const Raster raster = PlayWmfBytes(c.file);
  EXPECT_EQ(QSize(raster.Width(), raster.Height()), c.size);
  EXPECT_EQ(DarkBounds(raster), QRect(QPoint(0, 0), c.size));
}

const MeasuredCase kMeasured[] = {
    // The window origin (50, 50) puts the rectangle at (50, 50)-(90, 80) on the device; played
    // back, a rectangle includes its right and bottom edges: 41 by 31 pixels.
    {"OwnWindowOriginCountsOnce",
     WmfWriter().Add(0x020B, {50, 50}).Add(0x041B, {130, 140, 100, 100}).Bytes(),
     {41, 31}},
    // 100 units of 0.1 mm, y up: 37.8 pixels, rounded to 38, and the far edges included.
    {"OwnMetricMapModeCountsOnce",
     WmfWriter().Add(0x0103, {2}).Add(0x041B, {-100, 100, 0, 0}).Bytes(),
     {39, 39}},
    // The line leaves out its last point: pixels 10 to 49 of one row.
    {"LineIsOnePixelHigh", WmfWriter().Add(0x0214, {5, 10}).Add(0x0213, {5, 50}).Bytes(), {40, 1}},
    {"ClipLeavesOutWhatDoesNotShow",
     WmfWriter().Add(0x0416, {20, 20, 0, 0}).Add(0x041B, {40, 40, 0, 0}).Bytes(),
     {20, 20}},
};

INSTANTIATE_TEST_SUITE_P(Metafiles, MeasuredWmf, ::testing::ValuesIn(kMeasured),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Refusals ------------------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  bool emf;
  std::vector<std::uint8_t> file;
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, RaisesTheUsersMessage) {
  const RefusalCase& c = GetParam();
  try {
    if (c.emf) {
      PlayEmfBytes(c.file);
    } else {
      PlayWmfBytes(c.file);
    }
    FAIL() << "accepted";
  } catch (const PictureError& error) {
    EXPECT_STREQ(error.what(), c.message);
  }
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

const char* const kNotValid = picture_messages::kMetafileNotValid;

const RefusalCase kRefusals[] = {
    {"Empty", true, {}, kNotValid},
    {"EmfWithoutSignature", true, Patched(EmfWriter().Bytes(), 40, 0), kNotValid},
    {"EmfHeaderLongerThanTheFile", true, Truncated(EmfWriter().Bytes(), 100), kNotValid},
    {"EmfFrameAndBoundsBothAbsurd", true,
     EmfWriter().Frame(Box(0, 0, 0, 0)).Bounds(Box(0, 0, -5, -5)).Bytes(), kNotValid},
    // 2 × 10^8 hundredths of a millimetre: 7.5 million pixels, beyond a 16-bit side; the
    // bounds, 100001 pixels wide, are no better.
    {"EmfFrameAndBoundsBeyondTheLargestSide", true,
     EmfWriter().Frame(Box(0, 0, 200000000, 1000)).Bounds(Box(0, 0, 100000, 10)).Bytes(),
     kNotValid},
    // 60000 × 60000 pixels: a valid size, more memory than a picture may take.
    {"EmfTooManyPixels", true, EmfWriter().Frame(Box(0, 0, 1587500, 1587500)).Bytes(),
     picture_messages::kOutOfMemory},
    {"WmfWithBadHeaderSize", false, Patched(WmfWriter().Bytes(), 2, 7), kNotValid},
    // Cut short before it draws anything, a WMF without a window has no size.
    {"WmfCutShortBeforeItDrawsAnything", false,
     Truncated(WmfWriter().Add(0x041B, {1, 2, 3, 4}).Bytes(), 18 + 10), kNotValid},
    {"PlaceableWmfWithoutUnits", false, WmfWriter(Box(0, 0, 10, 10), 0).Bytes(), kNotValid},
    {"PlaceableWmfWithEmptyBox", false, WmfWriter(Box(5, 5, 5, 50), 96).Bytes(), kNotValid},
    {"WmfThatDrawsNothingAndHasNoWindow", false, WmfWriter().Bytes(), kNotValid},
};

INSTANTIATE_TEST_SUITE_P(Metafiles, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Metafile, EndsAtTheEndOfTheDataWithoutAnEndRecord) {
  EmfWriter file;
  Black(file).Add(43, {0, 0, 10, 10}).NoEnd();
  EXPECT_EQ(DarkBounds(PlayEmfBytes(file.Bytes())), QRect(0, 0, 11, 11));
}

TEST(Metafile, PlaysTheRecordsBeforeOneRunningPastTheEnd) {
  EmfWriter emf;
  Black(emf).Add(43, {0, 0, 10, 10}).NoEnd().Raw({43, 0, 0, 0, 0xFF, 0, 0, 0, 20, 0, 0, 0});
  PlaybackStats stats;
  const Raster drawn = RenderEmf(MemorySource(emf.Bytes()), ReadLimits{}, &stats);
  EXPECT_EQ(DarkBounds(drawn), QRect(0, 0, 11, 11));
  EXPECT_TRUE(stats.cut_short);

  // Black brush (stock object 4 is not in a WMF: a solid black brush), then the rectangle.
  std::vector<std::uint8_t> wmf = WmfWriter(Box(0, 0, 48, 48), 96)
                                      .Add(0x02FC, {0, 0, 0, 0})
                                      .Add(0x012D, {0})
                                      .Add(0x041B, {10, 10, 0, 0})
                                      .Bytes();
  wmf.resize(wmf.size() - 6);  // the end record goes, and a record that doesn't fit comes
  for (std::uint8_t b : {0xFF, 0, 0, 0, 0x1B, 0x04, 1, 0}) wmf.push_back(b);
  PlaybackStats wmf_stats;
  EXPECT_EQ(DarkBounds(RenderWmf(MemorySource(wmf), ReadLimits{}, &wmf_stats)),
            QRect(0, 0, 11, 11));
  EXPECT_TRUE(wmf_stats.cut_short);
}

// --- Pixel rules ---------------------------------------------------------------------------

// A metafile plays in the advanced graphics mode, where a rectangle includes its right and
// bottom edges ([MS-EMF] 2.1.16 GraphicsMode).
TEST(GdiPixels, RectangleIncludesItsRightAndBottomEdges) {
  EmfWriter file;
  Black(file).Add(43, {2, 3, 12, 9});
  EXPECT_EQ(DarkBounds(PlayEmfBytes(file.Bytes())), QRect(QPoint(2, 3), QPoint(12, 9)));
}

// Without a pen it is a pixel smaller each way: the fill of the figure through its corners.
TEST(GdiPixels, RectangleWithoutPenIsOnePixelSmaller) {
  EmfWriter file;
  file.Add(37, {int(0x80000008)}).Add(37, {int(0x80000004)}).Add(43, {2, 3, 12, 9});
  EXPECT_EQ(DarkBounds(PlayEmfBytes(file.Bytes())), QRect(QPoint(2, 3), QPoint(11, 8)));
}

TEST(GdiPixels, EllipseStaysInsideTheSameBox) {
  EmfWriter file;
  Black(file).Add(42, {2, 3, 22, 19});
  EXPECT_EQ(DarkBounds(PlayEmfBytes(file.Bytes())), QRect(QPoint(2, 3), QPoint(21, 18)));
}

TEST(GdiPixels, LineLeavesOutItsLastPoint) {
  EmfWriter file;
  Black(file).Add(27, {2, 20}).Add(54, {12, 20}).Add(54, {12, 30});
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_TRUE(IsDark(r, 2, 20));
  EXPECT_TRUE(IsDark(r, 12, 20));  // the corner, drawn as the second line's first point
  EXPECT_TRUE(IsDark(r, 12, 29));
  EXPECT_FALSE(IsDark(r, 12, 30));
  EXPECT_EQ(DarkBounds(r), QRect(QPoint(2, 20), QPoint(12, 29)));
}

TEST(GdiPixels, DrawsOverOpaqueWhite) {
  const Raster r = PlayEmfBytes(EmfWriter(4, 4).Bytes());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.PixelAt(x, y) & 0xFFFFFF, 0xFFFFFFu);
  }
}

// --- Mapping: every map mode, the window and viewport, the world transform -------------------

struct MappingCase {
  const char* name;
  std::vector<std::uint8_t> file;
  QRect covered;  // output pixels the black rectangle covers, computed by hand
};
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, PutsTheRectangleWhereTheGdiWould) {
  EXPECT_EQ(DarkBounds(PlayEmfBytes(GetParam().file)), GetParam().covered);
}

// The setup records, then a black rectangle at `box`.
std::vector<std::uint8_t> MappedRectangle(
    std::initializer_list<std::pair<int, std::vector<int>>> setup, QRect box, int size = 64) {
  EmfWriter file(size, size);
  for (const auto& [type, values] : setup) {
    std::vector<std::uint8_t> payload;
    for (int v : values) Put32(payload, std::uint32_t(v));
    file.AddBytes(std::uint32_t(type), payload);
  }
  Black(file).Add(43, {box.left(), box.top(), box.right(), box.bottom()});
  return file.Bytes();
}

std::vector<int> Floats(std::initializer_list<float> values, int mode = 0) {
  std::vector<int> out;
  for (float f : values) {
    std::int32_t bits;
    std::memcpy(&bits, &f, 4);
    out.push_back(bits);
  }
  if (mode != 0) out.push_back(mode);
  return out;
}

// The device has 96 pixels per inch, 3.7795 per millimetre. The fixed modes have y growing
// upwards, so the viewport origin is put at y = 40 to keep the drawing in view.
const MappingCase kMappings[] = {
    {"Text", MappedRectangle({}, Box(4, 4, 20, 12)), QRect(QPoint(4, 4), QPoint(20, 12))},
    // 100 × 0.1 mm = 37.8 pixels; 50 × 0.1 mm = 18.9.
    {"LoMetric", MappedRectangle({{17, {2}}, {12, {0, 40}}}, Box(0, 0, 100, -50)),
     QRect(QPoint(0, 40), QPoint(38, 59))},
    {"HiMetric", MappedRectangle({{17, {3}}, {12, {0, 40}}}, Box(0, 0, 1000, -500)),
     QRect(QPoint(0, 40), QPoint(38, 59))},
    // 25 × 0.01 in = 24 pixels; 10 × 0.01 in = 9.6.
    {"LoEnglish", MappedRectangle({{17, {4}}, {12, {0, 40}}}, Box(0, 0, 25, -10)),
     QRect(QPoint(0, 40), QPoint(24, 50))},
    {"HiEnglish", MappedRectangle({{17, {5}}, {12, {0, 40}}}, Box(0, 0, 250, -100)),
     QRect(QPoint(0, 40), QPoint(24, 50))},
    {"Twips", MappedRectangle({{17, {6}}, {12, {0, 40}}}, Box(0, 0, 360, -144)),
     QRect(QPoint(0, 40), QPoint(24, 50))},
    // Window 100 × 100 onto a viewport of 48 × 24: x by 0.48, y by 0.24.
    {"Anisotropic",
     MappedRectangle({{17, {8}}, {9, {100, 100}}, {11, {48, 24}}}, Box(0, 0, 50, 50)),
     QRect(QPoint(0, 0), QPoint(24, 12))},
    // Isotropic: the smaller scale, 0.24, both ways.
    {"Isotropic", MappedRectangle({{17, {7}}, {9, {100, 100}}, {11, {48, 24}}}, Box(0, 0, 50, 50)),
     QRect(QPoint(0, 0), QPoint(12, 12))},
    {"WindowAndViewportOrigins",
     MappedRectangle({{17, {8}}, {10, {10, 10}}, {12, {2, 2}}}, Box(10, 10, 20, 20)),
     QRect(QPoint(2, 2), QPoint(12, 12))},
    // A negative extent turns y upwards: logical 0 .. 10 lands on 48 .. 38.
    {"NegativeExtentFlips",
     MappedRectangle({{17, {8}}, {9, {48, -48}}, {11, {48, 48}}, {10, {0, 48}}}, Box(0, 0, 10, 10)),
     QRect(QPoint(0, 38), QPoint(10, 48))},
    {"ScaledExtents",
     MappedRectangle({{17, {8}}, {9, {10, 10}}, {11, {10, 10}}, {31, {3, 1, 2, 1}}},
                     Box(0, 0, 5, 5)),
     QRect(QPoint(0, 0), QPoint(15, 10))},
    // World: scale 2, then move by (3, 4).
    {"WorldTransformSet", MappedRectangle({{35, Floats({2, 0, 0, 2, 3, 4})}}, Box(0, 0, 5, 5)),
     QRect(QPoint(3, 4), QPoint(13, 14))},
    // Right-multiplying a move after a scale moves in device units; left-multiplying moves
    // before the scale.
    {"WorldTransformRightMultiply",
     MappedRectangle({{35, Floats({2, 0, 0, 2, 0, 0})}, {36, Floats({1, 0, 0, 1, 5, 5}, 3)}},
                     Box(0, 0, 5, 5)),
     QRect(QPoint(5, 5), QPoint(15, 15))},
    {"WorldTransformLeftMultiply",
     MappedRectangle({{35, Floats({2, 0, 0, 2, 0, 0})}, {36, Floats({1, 0, 0, 1, 5, 5}, 2)}},
                     Box(0, 0, 5, 5)),
     QRect(QPoint(10, 10), QPoint(20, 20))},
    {"WorldWithPage",
     MappedRectangle({{35, Floats({1, 0, 0, 1, 10, 0})}, {17, {8}}, {9, {2, 2}}, {11, {1, 1}}},
                     Box(0, 0, 20, 20)),
     QRect(QPoint(5, 0), QPoint(15, 10))},
    // SaveDC, change, RestoreDC: the earlier mapping is back.
    {"RestoreBringsBackTheMapping",
     MappedRectangle({{33, {}}, {35, Floats({4, 0, 0, 4, 0, 0})}, {34, {-1}}}, Box(1, 1, 5, 5)),
     QRect(QPoint(1, 1), QPoint(5, 5))},
};

INSTANTIATE_TEST_SUITE_P(Modes, Mapping, ::testing::ValuesIn(kMappings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mapping, EmfFrameMapsOntoThePicture) {
  // The frame starts 48 pixels in: device (50, 50) lands on (2, 2).
  EmfWriter file(48, 48);
  file.Frame(Box(1270, 1270, 2540, 2540));
  Black(file).Add(43, {50, 50, 60, 60});
  EXPECT_EQ(DarkBounds(PlayEmfBytes(file.Bytes())), QRect(QPoint(2, 2), QPoint(12, 12)));
}

TEST(Mapping, PlaceableWmfIsItsOwnWindowUntilItSetsOne) {
  // 1440 × 720 units at 1440 per inch: 96 × 48 pixels; half the box is half the picture.
  WmfWriter box_only(Box(0, 0, 1440, 720), 1440);
  box_only.Add(0x012D, {0})
      .Add(0x02FA, {0, 1, 0, 0, 0})
      .Add(0x02FC, {0, 0, 0, 0})
      .Add(0x012D, {0})
      .Add(0x012D, {1})
      .Add(0x041B, {360, 720, 0, 0});
  EXPECT_EQ(DarkBounds(PlayWmfBytes(box_only.Bytes())), QRect(QPoint(0, 0), QPoint(48, 24)));

  // Its own window of 100 × 100 maps onto the whole picture, whatever the box says.
  WmfWriter own_window(Box(0, 0, 1440, 720), 1440);
  own_window.Add(0x020B, {0, 0})
      .Add(0x020C, {100, 100})
      .Add(0x02FA, {0, 1, 0, 0, 0})
      .Add(0x02FC, {0, 0, 0, 0})
      .Add(0x012D, {0})
      .Add(0x012D, {1})
      .Add(0x041B, {50, 50, 0, 0});
  EXPECT_EQ(DarkBounds(PlayWmfBytes(own_window.Bytes())), QRect(QPoint(0, 0), QPoint(48, 24)));
}

TEST(Mapping, PlaceableWmfComesThroughTheScreensWholePixels) {
  // 1764 x 1647 units at 1000 an inch: 169 x 158 pixels. Through the screen, the box is a frame
  // of 4481 x 4183 hundredths of a millimetre, 169.32 x 158.25 screen pixels, and the window
  // maps onto 169 x 158 of them: the drawing comes out 0.19 % narrower and 0.16 % shorter than
  // the picture. A rectangle to (1665, 1602), at 159.52 and 153.68 mapped straight onto the
  // picture, ends at 159.21 and 153.44, so the last column and row its fill takes are 158 and
  // 152, not 159 and 153.
  WmfWriter file(Box(0, 0, 1764, 1647), 1000);
  file.Add(0x02FA, {5, 0, 0, 0, 0})  // a null pen
      .Add(0x02FC, {0, 0, 0, 0})
      .Add(0x012D, {0})
      .Add(0x012D, {1})
      .Add(0x041B, {1602, 1665, 0, 0});
  const Raster r = PlayWmfBytes(file.Bytes());
  ASSERT_EQ(r.Width(), 169);
  ASSERT_EQ(r.Height(), 158);
  EXPECT_EQ(DarkBounds(r), QRect(QPoint(0, 0), QPoint(158, 152)));
}

// --- Clipping ------------------------------------------------------------------------------

struct ClipCase {
  const char* name;
  std::vector<std::pair<int, std::vector<int>>> setup;
  std::vector<QPoint> dark;
  std::vector<QPoint> light;
};
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, LimitsWhatIsDrawn) {
  EmfWriter file(32, 32);
  for (const auto& [type, values] : GetParam().setup) {
    std::vector<std::uint8_t> payload;
    for (int v : values) Put32(payload, std::uint32_t(v));
    file.AddBytes(std::uint32_t(type), payload);
  }
  Black(file).Add(43, {0, 0, 32, 32});
  const Raster r = PlayEmfBytes(file.Bytes());
  for (QPoint p : GetParam().dark) EXPECT_TRUE(IsDark(r, p.x(), p.y())) << p.x() << "," << p.y();
  for (QPoint p : GetParam().light) EXPECT_FALSE(IsDark(r, p.x(), p.y())) << p.x() << "," << p.y();
}

const ClipCase kClips[] = {
    {"Intersect", {{30, {4, 4, 10, 10}}}, {{4, 4}, {9, 9}}, {{3, 3}, {10, 10}, {20, 20}}},
    {"Exclude", {{29, {4, 4, 10, 10}}}, {{3, 3}, {10, 10}, {20, 20}}, {{4, 4}, {9, 9}}},
    {"RestoreUndoesIt", {{33, {}}, {30, {4, 4, 10, 10}}, {34, {-1}}}, {{20, 20}}, {}},
    // RGN_COPY with a region of one rectangle, in device units.
    {"SelectRegion",
     {{75, {48, 5, 32, 1, 1, 16, 0, 0, 0, 0, 20, 5, 30, 15, 20, 5, 30, 15}}},
     {{20, 5}, {29, 14}},
     {{19, 5}, {30, 14}, {5, 5}}},
    {"SelectRegionCopyOfNothingRemovesTheClip",
     {{30, {4, 4, 10, 10}}, {75, {0, 5}}},
     {{20, 20}},
     {}},
    // A triangle's path as the clip.
    {"Path",
     {{59, {}}, {27, {0, 0}}, {54, {30, 0}}, {54, {0, 30}}, {61, {}}, {60, {}}, {67, {5}}},
     {{2, 2}, {20, 5}},
     {{28, 28}, {20, 20}}},
    // An ellipse far larger than the picture, its top across the picture at row 16: only the
    // rows the picture has are turned into the region.
    {"PathFarLargerThanThePicture",
     {{59, {}}, {42, {-3000000, 16, 3000000, 6000016}}, {60, {}}, {67, {5}}},
     {{5, 26}, {25, 28}},
     {{5, 10}, {25, 12}}},
    {"MetaRegionKeepsLimitingAfterTheClipIsReset",
     {{30, {0, 0, 10, 10}}, {28, {}}, {75, {0, 5}}},
     {{5, 5}},
     {{20, 20}}},
};

INSTANTIATE_TEST_SUITE_P(Emf, Clipping, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Text ----------------------------------------------------------------------------------

std::vector<std::uint8_t> TextFile(std::uint32_t align, int bk_mode) {
  std::vector<std::uint8_t> font;
  Put32(font, 1);
  for (int v : {-20, 0, 0, 0, 400}) Put32(font, std::uint32_t(v));
  for (int i = 0; i < 8; ++i) font.push_back(0);
  for (char16_t c : std::u16string(u"Arial")) Put16(font, c);
  font.resize(4 + 92, 0);
  std::vector<std::uint8_t> text;
  for (int i = 0; i < 4; ++i) Put32(text, 0);
  Put32(text, 1);
  PutFloat(text, 1);
  PutFloat(text, 1);
  Put32(text, 40);  // reference
  Put32(text, 30);
  Put32(text, 2);
  Put32(text, 76);
  Put32(text, 0);
  for (int i = 0; i < 5; ++i) Put32(text, 0);  // rectangle, no advances
  Put16(text, 'H');
  Put16(text, 'H');
  EmfWriter file(96, 64);
  file.AddBytes(82, font)
      .Add(37, {1})
      .Add(22, {int(align)})
      .Add(18, {bk_mode})
      .Add(25, {0x000000FF})
      .AddBytes(84, text);
  return file.Bytes();
}

TEST(Text, TopAlignmentHangsBelowTheReferenceAndBaselineSitsOnIt) {
  const QRect top = DarkBounds(PlayEmfBytes(TextFile(0, 1)));
  const QRect baseline = DarkBounds(PlayEmfBytes(TextFile(24, 1)));
  ASSERT_FALSE(top.isEmpty());
  EXPECT_GE(top.top(), 30);
  EXPECT_LE(baseline.bottom(), 30);
  EXPECT_GE(baseline.bottom(), 27);
  EXPECT_EQ(top.left(), baseline.left());
  EXPECT_GE(top.left(), 40);
  EXPECT_LE(top.left(), 43);
}

TEST(Text, RightAlignmentEndsAtTheReference) {
  const QRect right = DarkBounds(PlayEmfBytes(TextFile(2, 1)));
  EXPECT_LE(right.right(), 40);
  EXPECT_GE(right.right(), 36);
}

TEST(Text, OpaqueBackgroundFillsTheCell) {
  // Red background (COLORREF 0x0000FF): the cell around the glyphs turns red.
  const Raster r = PlayEmfBytes(TextFile(0, 2));
  const Colour in_cell = r.PixelAt(41, 31);
  EXPECT_TRUE(in_cell == MakeColour(255, 0, 0) || (in_cell & 0xFFFFFF) == 0) << std::hex << in_cell;
  EXPECT_EQ(r.PixelAt(41, 60) & 0xFFFFFF, 0xFFFFFFu);
}

// --- Bitmaps, through the painter output -----------------------------------------------------

TEST(Bitmap, StretchesAndMirrorsLikeStretchBlt) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  QImage target(8, 4, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    PainterSurface surface(target);
    GdiDevice out(surface, target.rect(), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
    BitmapBlit spec;
    spec.image = std::make_shared<const QImage>(image);
    spec.source = QRect(0, 0, 2, 1);
    spec.dest = QRect(0, 0, 4, 2);  // twice the size
    out.DrawBitmap(spec);
    spec.dest = QRect(8, 2, -4, 2);  // mirrored: the black pixel ends up on the right
    out.DrawBitmap(spec);
  }
  EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(target.pixel(2, 0), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(7, 3), qRgb(0, 0, 0));
  EXPECT_EQ(target.pixel(5, 2), qRgb(255, 255, 255));
}

}  // namespace

namespace {

// A header record with a description behind its fixed part, as most writers make it.
TEST(NaturalSize, ProbeReadsOnlyTheFixedPartOfALongHeader) {
  std::vector<std::uint8_t> bytes = testing_metafile::EmfWriter(30, 20).Bytes();
  bytes.insert(bytes.begin() + 108, 400, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (8 * i));
  };
  put32(4, 508);
  put32(48, std::uint32_t(bytes.size()));
  const MemorySource file(bytes);
  EXPECT_EQ(ProbeEmfSize(file), QSize(30, 20));
  const Raster raster = RenderEmf(file);
  EXPECT_EQ(QSize(raster.Width(), raster.Height()), QSize(30, 20));
}

}  // namespace
