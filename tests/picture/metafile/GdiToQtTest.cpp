// The translations of the GDI's pens, brushes and raster operations into Qt's, as tables.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "picture/metafile/GdiToQt.h"

namespace {

using namespace gdi_to_qt;

struct Rop2Case {
  int rop2;
  QPainter::CompositionMode mode;
  Colour colour;  // what a red pen draws
};

class Rop2 : public ::testing::TestWithParam<Rop2Case> {};

TEST_P(Rop2, CombinesLikeTheGdi) {
  const Rop2Case& c = GetParam();
  EXPECT_EQ(Rop2Mode(c.rop2), c.mode);
  EXPECT_EQ(Rop2Colour(c.rop2, 0x0000FF), c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Rop2,
    ::testing::Values(Rop2Case{gdi::kR2CopyPen, QPainter::CompositionMode_SourceOver, 0x0000FF},
                      Rop2Case{gdi::kR2Black, QPainter::CompositionMode_SourceOver, 0},
                      Rop2Case{gdi::kR2White, QPainter::CompositionMode_SourceOver, 0xFFFFFF},
                      Rop2Case{gdi::kR2NotCopyPen, QPainter::CompositionMode_SourceOver, 0xFFFF00},
                      Rop2Case{gdi::kR2Not, QPainter::RasterOp_NotDestination, 0x0000FF},
                      Rop2Case{gdi::kR2XorPen, QPainter::RasterOp_SourceXorDestination, 0x0000FF},
                      Rop2Case{gdi::kR2MaskPen, QPainter::RasterOp_SourceAndDestination, 0x0000FF},
                      Rop2Case{gdi::kR2MergePen, QPainter::RasterOp_SourceOrDestination,
                               0x0000FF}));

TEST(BlitMode, CoversTheCommonTernaryOperationsOnly) {
  EXPECT_EQ(BlitMode(gdi::kSrcCopy), QPainter::CompositionMode_SourceOver);
  EXPECT_EQ(BlitMode(gdi::kSrcAnd), QPainter::RasterOp_SourceAndDestination);
  EXPECT_EQ(BlitMode(gdi::kSrcPaint), QPainter::RasterOp_SourceOrDestination);
  EXPECT_EQ(BlitMode(gdi::kSrcInvert), QPainter::RasterOp_SourceXorDestination);
  EXPECT_EQ(BlitMode(gdi::kNotSrcCopy), QPainter::RasterOp_NotSource);
  EXPECT_EQ(BlitMode(0x00E20746), std::nullopt);  // "DSPDxax": not covered
}

struct PenCase {
  const char* name;
  std::uint32_t style;
  double width;  // output pixels
  int rop2;
  bool drawn;
  double qt_width;
  Qt::PenCapStyle cap;
  Qt::PenJoinStyle join;
  std::vector<qreal> dashes;
};
void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }

class Pen : public ::testing::TestWithParam<PenCase> {};

TEST_P(Pen, BecomesQtsPen) {
  const PenCase& c = GetParam();
  LogicalPen pen;
  pen.style = c.style;
  pen.colour = 0x0000FF;
  const std::optional<QPen> q = ToQPen(pen, c.rop2, c.width);
  ASSERT_EQ(q.has_value(), c.drawn);
  if (!q) return;
  EXPECT_EQ(q->widthF(), c.qt_width);
  EXPECT_EQ(q->capStyle(), c.cap);
  EXPECT_EQ(q->joinStyle(), c.join);
  EXPECT_EQ(q->dashPattern(), QList<qreal>(c.dashes.begin(), c.dashes.end()));
  EXPECT_EQ(q->color(), QColor(255, 0, 0));
}

const PenCase kPens[] = {
    {"NullPenStrokesNothing", gdi::kPsNull, 1, gdi::kR2CopyPen, false, 0, {}, {}, {}},
    {"NopStrokesNothing", gdi::kPsSolid, 1, gdi::kR2Nop, false, 0, {}, {}, {}},
    // Up to one and a half pixels a pen is one device pixel, leaving out a line's last point.
    {"ThinPenIsOneDevicePixel",
     gdi::kPsSolid,
     1.4,
     gdi::kR2CopyPen,
     true,
     0,
     Qt::FlatCap,
     Qt::MiterJoin,
     {}},
    {"WidePenHasRoundEndsAndJoins",
     gdi::kPsSolid,
     3.6,
     gdi::kR2CopyPen,
     true,
     4,
     Qt::RoundCap,
     Qt::RoundJoin,
     {}},
    {"GeometricPenKeepsItsFlatEndsAndBevels",
     gdi::kPsGeometric | gdi::kPsEndcapFlat | gdi::kPsJoinBevel,
     5,
     gdi::kR2CopyPen,
     true,
     5,
     Qt::FlatCap,
     Qt::BevelJoin,
     {}},
    {"SquareEndsAndMitres",
     gdi::kPsGeometric | gdi::kPsEndcapSquare | gdi::kPsJoinMiter,
     5,
     gdi::kR2CopyPen,
     true,
     5,
     Qt::SquareCap,
     Qt::MiterJoin,
     {}},
    {"DashIsEighteenOnSixOff",
     gdi::kPsDash,
     1,
     gdi::kR2CopyPen,
     true,
     0,
     Qt::FlatCap,
     Qt::MiterJoin,
     {18, 6}},
    {"DashDotDot",
     gdi::kPsDashDotDot,
     1,
     gdi::kR2CopyPen,
     true,
     0,
     Qt::FlatCap,
     Qt::MiterJoin,
     {9, 3, 3, 3, 3, 3}},
};

INSTANTIATE_TEST_SUITE_P(Styles, Pen, ::testing::ValuesIn(kPens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Brush, SolidTakesItsColourUnderTheRasterOperation) {
  LogicalBrush brush;
  brush.colour = 0x00FF00;
  EXPECT_EQ(ToQBrush(brush, gdi::kR2CopyPen, gdi::kOpaque, 0)->color(), QColor(0, 255, 0));
  EXPECT_EQ(ToQBrush(brush, gdi::kR2NotCopyPen, gdi::kOpaque, 0)->color(), QColor(255, 0, 255));
  EXPECT_FALSE(ToQBrush(brush, gdi::kR2Nop, gdi::kOpaque, 0));
}

TEST(Brush, HatchShowsTheBackgroundOnlyWhenOpaque) {
  LogicalBrush brush;
  brush.style = gdi::kBsHatched;
  brush.hatch = 1;  // HS_VERTICAL: the last column of each 8 x 8 cell
  brush.colour = 0x0000FF;
  const QImage opaque = ToQBrush(brush, gdi::kR2CopyPen, gdi::kOpaque, 0x00FF00)->textureImage();
  EXPECT_EQ(opaque.pixel(7, 3), qRgb(255, 0, 0));
  EXPECT_EQ(opaque.pixel(0, 3), qRgb(0, 255, 0));
  const QImage clear =
      ToQBrush(brush, gdi::kR2CopyPen, gdi::kTransparent, 0x00FF00)->textureImage();
  EXPECT_EQ(qAlpha(clear.pixel(0, 3)), 0);
}

TEST(Brush, NullAndMissingPatternsFillNothing) {
  LogicalBrush null_brush;
  null_brush.style = gdi::kBsNull;
  EXPECT_FALSE(ToQBrush(null_brush, gdi::kR2CopyPen, gdi::kOpaque, 0));
  LogicalBrush pattern;
  pattern.style = gdi::kBsDibPatternPt;
  EXPECT_FALSE(ToQBrush(pattern, gdi::kR2CopyPen, gdi::kOpaque, 0));
}

}  // namespace
