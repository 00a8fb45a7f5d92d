// The translations of the GDI's pens and brushes into Qt's, as tables.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "picture/metafile/paint/GdiToQt.h"

namespace {

using namespace gdi_to_qt;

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
  const std::optional<QPen> q = ToQPen(pen, c.rop2, c.width, 1.0);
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

TEST(Brush, SolidKeepsItsColourForTheRasterOperationToCombine) {
  // The binary raster operation is applied when the fill is combined (raster_ops), so the
  // brush is the file's colour under every operation but R2_NOP, which draws nothing.
  LogicalBrush brush;
  brush.colour = 0x00FF00;
  EXPECT_EQ(ToQBrush(brush, gdi::kR2CopyPen, gdi::kOpaque, 0, 0)->color(), QColor(0, 255, 0));
  EXPECT_EQ(ToQBrush(brush, gdi::kR2NotCopyPen, gdi::kOpaque, 0, 0)->color(), QColor(0, 255, 0));
  EXPECT_FALSE(ToQBrush(brush, gdi::kR2Nop, gdi::kOpaque, 0, 0));
}

TEST(Brush, MonochromePatternTakesTheTextAndBackgroundColours) {
  auto image = std::make_shared<QImage>(2, 1, QImage::Format_RGB32);
  image->setPixel(0, 0, qRgb(0, 0, 0));
  image->setPixel(1, 0, qRgb(255, 255, 255));
  LogicalBrush brush;
  brush.style = gdi::kBsPattern;
  brush.pattern = image;
  const QImage tile =
      ToQBrush(brush, gdi::kR2CopyPen, gdi::kOpaque, 0x00FF00, 0x0000FF)->textureImage();
  EXPECT_EQ(tile.pixel(0, 0), qRgb(255, 0, 0));  // a 0 bit: the text colour
  EXPECT_EQ(tile.pixel(1, 0), qRgb(0, 255, 0));  // a 1 bit: the background colour
}

TEST(Brush, HatchShowsTheBackgroundOnlyWhenOpaque) {
  LogicalBrush brush;
  brush.style = gdi::kBsHatched;
  brush.hatch = 1;  // HS_VERTICAL: the fifth column of each 8 x 8 cell
  brush.colour = 0x0000FF;
  const QImage opaque = ToQBrush(brush, gdi::kR2CopyPen, gdi::kOpaque, 0x00FF00, 0)->textureImage();
  EXPECT_EQ(opaque.pixel(4, 3), qRgb(255, 0, 0));
  EXPECT_EQ(opaque.pixel(0, 3), qRgb(0, 255, 0));
  const QImage clear =
      ToQBrush(brush, gdi::kR2CopyPen, gdi::kTransparent, 0x00FF00, 0)->textureImage();
  EXPECT_EQ(qAlpha(clear.pixel(0, 3)), 0);
}

TEST(Brush, NullAndMissingPatternsFillNothing) {
  LogicalBrush null_brush;
  null_brush.style = gdi::kBsNull;
  EXPECT_FALSE(ToQBrush(null_brush, gdi::kR2CopyPen, gdi::kOpaque, 0, 0));
  LogicalBrush pattern;
  pattern.style = gdi::kBsDibPatternPt;
  EXPECT_FALSE(ToQBrush(pattern, gdi::kR2CopyPen, gdi::kOpaque, 0, 0));
}

}  // namespace
