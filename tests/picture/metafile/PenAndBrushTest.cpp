// What the GDI's pen and brush styles draw, checked on the pixels of small files: the dash
// lengths of the cosmetic styles and of a user style, the hatches that fill solid with one of
// the device context's colours, a line hatch's background, and the pens that draw nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/gdi/GdiTypes.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

// [MS-EMF] 2.1.1 RecordType.
constexpr std::uint32_t kEmrSetBkMode = 18;
constexpr std::uint32_t kEmrSetRop2 = 20;
constexpr std::uint32_t kEmrSetTextColor = 24;
constexpr std::uint32_t kEmrSetBkColor = 25;
constexpr std::uint32_t kEmrMoveToEx = 27;
constexpr std::uint32_t kEmrSelectObject = 37;
constexpr std::uint32_t kEmrCreatePen = 38;
constexpr std::uint32_t kEmrCreateBrushIndirect = 39;
constexpr std::uint32_t kEmrRectangle = 43;
constexpr std::uint32_t kEmrLineTo = 54;
constexpr std::uint32_t kEmrExtCreatePen = 95;
constexpr std::int32_t kStock = std::int32_t(gdi::kStockFlag);

// COLORREF values: 0x00BBGGRR.
constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kGreen = 0x00FF00;
constexpr std::int32_t kBlue = 0xFF0000;

Raster Play(const EmfWriter& file) { return RenderEmf(MemorySource(file.Bytes())); }

// Row `y` of `raster` as '#' where it is black and '.' where it is white ('?' otherwise).
std::string Row(const Raster& raster, int y) {
  std::string row;
  for (int x = 0; x < raster.Width(); ++x) {
    const Colour c = raster.PixelAt(x, y) & 0xFFFFFF;
    row += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
  }
  return row;
}

// `width` pixels of a pattern of runs, lit first: {18, 6} gives 18 '#' and 6 '.', repeated.
std::string Dashes(std::initializer_list<int> runs, int width) {
  std::string row;
  while (int(row.size()) < width) {
    bool lit = true;
    for (const int run : runs) {
      row.append(std::size_t(run), lit ? '#' : '.');
      lit = !lit;
    }
  }
  return row.substr(0, std::size_t(width));
}

// A black line along row 5 of a 48 x 12 picture, from the left edge on past the right, with the
// pen the record `pen` makes in slot 1, over a transparent background.
Raster LineAcross(EmfWriter file) {
  file.Add(kEmrSelectObject, {1})
      .Add(kEmrSetBkMode, {gdi::kTransparent})
      .Add(kEmrMoveToEx, {0, 5})
      .Add(kEmrLineTo, {60, 5});
  return Play(file);
}

struct DashCase {
  const char* name;
  std::uint32_t style;
  std::initializer_list<int> runs;
};
void PrintTo(const DashCase& c, std::ostream* os) { *os << c.name; }

class CosmeticPen : public ::testing::TestWithParam<DashCase> {};

// The cosmetic styles' dashes and gaps, in pixels from the line's first point.
TEST_P(CosmeticPen, DrawsItsStylesDashes) {
  const DashCase& c = GetParam();
  EmfWriter file(48, 12);
  file.Add(kEmrCreatePen, {1, std::int32_t(c.style), 1, 0, 0});
  EXPECT_EQ(Row(LineAcross(file), 5), Dashes(c.runs, 48));
}

const DashCase kDashes[] = {
    {"SolidIsUnbroken", gdi::kPsSolid, {48}},
    {"DashIsEighteenOnSixOff", gdi::kPsDash, {18, 6}},
    {"DotIsThreeOnThreeOff", gdi::kPsDot, {3, 3}},
    {"DashDot", gdi::kPsDashDot, {9, 6, 3, 6}},
    {"DashDotDot", gdi::kPsDashDotDot, {9, 3, 3, 3, 3, 3}},
};
INSTANTIATE_TEST_SUITE_P(Styles, CosmeticPen, ::testing::ValuesIn(kDashes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CosmeticPen, DrawsAUserStylesLengthsInPixels) {
  // EMR_EXTCREATEPEN ([MS-EMF] 2.3.7.9) with no bitmap, and LogPenEx: PS_USERSTYLE, width 1,
  // a solid black brush, two entries: 4 pixels of dash, 2 of gap.
  EmfWriter file(48, 12);
  file.Add(kEmrExtCreatePen, {1, 0, 0, 0, 0, std::int32_t(gdi::kPsUserStyle), 1, 0, 0, 0, 2, 4, 2});
  EXPECT_EQ(Row(LineAcross(file), 5), Dashes({4, 2}, 48));
}

TEST(CosmeticPen, NullPenAndNopDrawNothing) {
  EmfWriter null_pen(48, 12);
  null_pen.Add(kEmrCreatePen, {1, std::int32_t(gdi::kPsNull), 1, 0, 0});
  EXPECT_EQ(Row(LineAcross(null_pen), 5), std::string(48, '.'));
  EmfWriter nop(48, 12);
  nop.Add(kEmrCreatePen, {1, std::int32_t(gdi::kPsSolid), 1, 0, 0}).Add(kEmrSetRop2, {gdi::kR2Nop});
  EXPECT_EQ(Row(LineAcross(nop), 5), std::string(48, '.'));
}

// A 24 x 24 rectangle filled with a red brush of `hatch`, without an outline, under a blue
// text colour and a green background of `bk_mode`.
Raster HatchedSquare(std::uint32_t hatch, int bk_mode) {
  EmfWriter file(24, 24);
  file.Add(kEmrCreateBrushIndirect, {1, std::int32_t(gdi::kBsHatched), kRed, std::int32_t(hatch)})
      .Add(kEmrSelectObject, {1})
      .Add(kEmrSelectObject, {kStock | std::int32_t(gdi::kNullPen)})
      .Add(kEmrSetTextColor, {kBlue})
      .Add(kEmrSetBkColor, {kGreen})
      .Add(kEmrSetBkMode, {bk_mode})
      .Add(kEmrRectangle, {0, 0, 25, 25});
  return Play(file);
}

TEST(HatchedBrush, SolidStylesFillWithTheirColour) {
  // HS_SOLIDCLR and HS_DITHEREDCLR take the brush's colour, HS_SOLIDTEXTCLR and
  // HS_DITHEREDTEXTCLR the text colour, HS_SOLIDBKCLR and HS_DITHEREDBKCLR the background
  // colour, whatever the background mode; a true colour device dithers nothing.
  struct Case {
    std::uint32_t hatch;
    Colour colour;
  };
  const Case cases[] = {
      {gdi::kHsSolidClr, MakeColour(255, 0, 0)},
      {gdi::kHsDitheredClr, MakeColour(255, 0, 0)},
      {gdi::kHsSolidTextClr, MakeColour(0, 0, 255)},
      {gdi::kHsDitheredTextClr, MakeColour(0, 0, 255)},
      {gdi::kHsSolidBkClr, MakeColour(0, 255, 0)},
      {gdi::kHsDitheredBkClr, MakeColour(0, 255, 0)},
  };
  for (const Case& c : cases) {
    for (const int mode : {gdi::kTransparent, gdi::kOpaque}) {
      const Raster r = HatchedSquare(c.hatch, mode);
      for (const QPoint p : {QPoint(0, 0), QPoint(3, 4), QPoint(11, 17), QPoint(23, 23)}) {
        EXPECT_EQ(r.PixelAt(p.x(), p.y()) & 0xFFFFFF, c.colour)
            << "hatch " << c.hatch << " mode " << mode << " at " << p.x() << ", " << p.y();
      }
    }
  }
}

TEST(HatchedBrush, LineStylesShowTheBackgroundOnlyWhenOpaque) {
  // HS_VERTICAL: the fifth column of each 8 x 8 cell from the brush origin, in the brush's
  // colour; between the lines the green background, or what was there (white).
  const Raster opaque = HatchedSquare(gdi::kHsVertical, gdi::kOpaque);
  const Raster clear = HatchedSquare(gdi::kHsVertical, gdi::kTransparent);
  for (int x = 0; x < 24; ++x) {
    const bool line = x % 8 == 4;
    EXPECT_EQ(opaque.PixelAt(x, 9) & 0xFFFFFF, line ? MakeColour(255, 0, 0) : MakeColour(0, 255, 0))
        << x;
    EXPECT_EQ(clear.PixelAt(x, 9) & 0xFFFFFF, line ? MakeColour(255, 0, 0) : 0xFFFFFFu) << x;
  }
}

TEST(SolidBrush, FillsUnderTheBinaryRasterOperation) {
  // A green brush over the white picture: the operation combines the brush's colour with what
  // is there, bit by bit ([MS-WMF] 2.1.1.3); R2_NOP and a null brush leave it white.
  struct Case {
    int rop2;
    Colour colour;
  };
  const Case cases[] = {
      {gdi::kR2CopyPen, MakeColour(0, 255, 0)},      {gdi::kR2NotCopyPen, MakeColour(255, 0, 255)},
      {gdi::kR2XorPen, MakeColour(255, 0, 255)},     {gdi::kR2MaskPen, MakeColour(0, 255, 0)},
      {gdi::kR2MergePen, MakeColour(255, 255, 255)}, {gdi::kR2Black, MakeColour(0, 0, 0)},
      {gdi::kR2Nop, MakeColour(255, 255, 255)},
  };
  for (const Case& c : cases) {
    EmfWriter file(24, 24);
    file.Add(kEmrCreateBrushIndirect, {1, std::int32_t(gdi::kBsSolid), kGreen, 0})
        .Add(kEmrSelectObject, {1})
        .Add(kEmrSelectObject, {kStock | std::int32_t(gdi::kNullPen)})
        .Add(kEmrSetRop2, {c.rop2})
        .Add(kEmrRectangle, {2, 2, 20, 20});
    EXPECT_EQ(Play(file).PixelAt(10, 10) & 0xFFFFFF, c.colour) << "rop2 " << c.rop2;
  }
  EmfWriter null_brush(24, 24);
  null_brush.Add(kEmrSelectObject, {kStock | std::int32_t(gdi::kNullBrush)})
      .Add(kEmrSelectObject, {kStock | std::int32_t(gdi::kNullPen)})
      .Add(kEmrRectangle, {2, 2, 20, 20});
  EXPECT_EQ(Play(null_brush).PixelAt(10, 10) & 0xFFFFFF, MakeColour(255, 255, 255));
}

}  // namespace
