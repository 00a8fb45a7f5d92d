// Where the device puts a drawing, seen at its hooks without rasterising: map modes, the
// world transform, rounding to whole pixels and clipping. Known answers are worked out from
// the map modes' units ([MS-WMF] 2.1.1.16) on a device of 96 pixels per inch.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doubles/RecordingSurface.h"
#include "picture/metafile/device/GdiDevice.h"
#include "picture/metafile/device/PathBracket.h"
#include "testutils/MetafileWriter.h"

namespace {

using testing_metafile::Box;
using Calls = std::vector<std::string>;

struct HookCase {
  const char* name;
  std::function<void(GdiDevice&)> play;
  Calls calls;
};
void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class DeviceHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(DeviceHooks, GetOutputPixels) {
  RecordingSurface surface;
  GdiDevice device(surface, QRect(0, 0, 48, 48), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
  GetParam().play(device);
  EXPECT_EQ(surface.Calls(), GetParam().calls);
}

void BlackObjects(GdiDevice& d) {
  d.SelectObject(gdi::kStockFlag | gdi::kBlackBrush);
  d.SelectObject(gdi::kStockFlag | gdi::kBlackPen);
}

const HookCase kHookCases[] = {
    // 100 units of 0.1 mm are 10 mm, 37.8 pixels: the corner rounds to 38, y grows upwards,
    // and the outline runs through pixels 0 to 38, the right and bottom edges included.
    {"LoMetricRectangleCoversItsMillimetres",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.SetMapMode(gdi::kMmLoMetric);
       d.Rectangle(Box(0, 0, 100, -100));
     },
     {"Fill 0 0 38 38", "Stroke 0 0 38 38 width 0"}},
    // 250 thousandths of an inch: a quarter inch, 24 pixels.
    {"HiEnglishRectangleCoversItsInches",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.SetMapMode(gdi::kMmHiEnglish);
       d.Rectangle(Box(0, 0, 250, -250));
     },
     {"Fill 0 0 24 24", "Stroke 0 0 24 24 width 0"}},
    // Half a pixel a unit, y up from the bottom: (0, 0)-(50, 50) lands on (0, 48)-(24, 24).
    {"AnisotropicViewportTurnsYUp",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.SetMapMode(gdi::kMmAnisotropic);
       d.SetWindowExt(QSize(100, 100));
       d.SetViewportExt(QSize(48, -48));
       d.SetViewportOrg(QPoint(0, 48));
       d.Rectangle(Box(0, 0, 50, 50));
     },
     {"Fill 0 24 24 48", "Stroke 0 24 24 48 width 0"}},
    // The viewport shrinks to the smaller scale, 0.24, in both directions.
    {"IsotropicKeepsUnitsSquare",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.SetMapMode(gdi::kMmIsotropic);
       d.SetWindowExt(QSize(100, 100));
       d.SetViewportExt(QSize(48, 24));
       d.Rectangle(Box(0, 0, 100, 100));
     },
     {"Fill 0 0 24 24", "Stroke 0 0 24 24 width 0"}},
    // The world transform doubles the points and the pen's width.
    {"WorldTransformScalesPointsAndPen",
     [](GdiDevice& d) {
       LogicalPen pen;
       pen.width = 3;
       d.CreatePen(1, pen);
       d.SelectObject(1);
       d.ModifyWorldTransform(QTransform(2, 0, 0, 2, 0, 0), gdi::kMwtSet);
       d.MoveTo(QPoint(1, 1));
       d.LineTo(QPoint(10, 1));
     },
     {"Stroke 2 2 20 2 width 6"}},
    // A pen of 8 units at 1/6 pixel a unit is 1.33 pixels: where the window's origin puts
    // unit 0 at 1.33 and unit 8 at 2.67, the points round to 1 and 3, two pixels apart; with
    // the origin at 0 they round to 0 and 1, one pixel.
    {"PenWidthIsTheDistanceOfRoundedPoints",
     [](GdiDevice& d) {
       LogicalPen pen;
       pen.width = 8;
       d.CreatePen(1, pen);
       d.SelectObject(1);
       d.SetMapMode(gdi::kMmAnisotropic);
       d.SetWindowExt(QSize(288, 288));
       d.SetViewportExt(QSize(48, 48));
       d.SetWindowOrg(QPoint(-8, -8));
       d.MoveTo(QPoint(10, 40));
       d.LineTo(QPoint(100, 40));
       d.SetWindowOrg(QPoint(0, 0));
       d.LineTo(QPoint(10, 40));
     },
     {"Stroke 3 8 18 8 width 2", "Stroke 2 7 17 7 width 1"}},
    // An inside-frame pen 5 pixels wide reaches 2 pixels either side of its centre line, so
    // the rectangle's outline moves from 0..30 to 2..28, and the ellipse's from 0..29 to
    // 2..27; a solid pen keeps the box, and so does an inside-frame pen of one pixel.
    {"InsideFramePenShrinksTheFigure",
     [](GdiDevice& d) {
       LogicalPen pen;
       pen.style = gdi::kPsInsideFrame;
       pen.width = 5;
       d.CreatePen(1, pen);
       pen.width = 1;
       d.CreatePen(2, pen);
       pen.style = gdi::kPsSolid;
       pen.width = 5;
       d.CreatePen(3, pen);
       d.SelectObject(gdi::kStockFlag | gdi::kNullBrush);
       for (std::uint32_t slot : {1u, 2u, 3u}) {
         d.SelectObject(slot);
         d.Rectangle(Box(0, 0, 30, 20));
       }
       d.SelectObject(1);
       d.Ellipse(Box(0, 0, 30, 20));
     },
     {"Stroke 2 2 28 18 width 5", "Stroke 0 0 30 20 width 1", "Stroke 0 0 30 20 width 5",
      "Stroke ellipse 2 2 27 17 width 5"}},
    // PatBlt's rectangle is an origin and an extent; its far corner is left out.
    {"PatBltInLoMetric",
     [](GdiDevice& d) {
       d.SetMapMode(gdi::kMmLoMetric);
       d.PatBlt(QRect(0, 0, 100, -100), gdi::kPatCopy);
     },
     {"FillRect 0 0 38x38 rop f0"}},
    {"ClipRectangleGoesWithLaterDrawing",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.IntersectClipRect(Box(10, 10, 20, 20));
       d.Rectangle(Box(0, 0, 30, 30));
       d.SaveDc();
       d.ExcludeClipRect(Box(10, 10, 20, 15));
       d.RestoreDc(-1);
       d.PatBlt(QRect(0, 0, 5, 5), gdi::kBlackness);
     },
     {"Fill 0 0 30 30 clip 10 10 10x10", "Stroke 0 0 30 30 width 0 clip 10 10 10x10",
      "FillRect 0 0 5x5 rop 00 clip 10 10 10x10"}},
    // An axis-aligned ellipse goes to the surface's own ellipse rasteriser.
    {"EllipseKeepsItsBox",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.Ellipse(Box(0, 0, 10, 6));
     },
     {"Fill ellipse 0 0 9 5", "Stroke ellipse 0 0 9 5 width 0"}},
    // A path bracket draws nothing until it is filled.
    {"PathIsDrawnWhenFilled",
     [](GdiDevice& d) {
       BlackObjects(d);
       d.BeginPath();
       d.MoveTo(QPoint(2, 2));
       d.LineTo(QPoint(12, 2));
       d.LineTo(QPoint(12, 8));
       d.CloseFigure();
       d.EndPath();
       d.FillPath();
     },
     {"Fill 2 2 12 8"}},
    // A gradient is shaded on the surface, and left out inside a path bracket, as text is.
    {"GradientIsShadedOutsidePathsOnly",
     [](GdiDevice& d) {
       const std::vector<GradientVertex> corners = {{QPoint(0, 0), 0, 0, 0},
                                                    {QPoint(10, 10), 0xFF00, 0, 0}};
       d.GradientFill(corners, {{0, 1, 0}}, gdi::kGradientFillRectH);
       d.BeginPath();
       d.GradientFill(corners, {{0, 1, 0}}, gdi::kGradientFillRectV);
       d.EndPath();
     },
     {"Gradient 1 shapes mode 0"}},
};

INSTANTIATE_TEST_SUITE_P(Device, DeviceHooks, ::testing::ValuesIn(kHookCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The form a shape reaches the surface in: lines between whole pixels as the figures the
// device placed, so the surface fills and strokes them by the pixel rules without taking a
// path apart; curves as a path. Each case's points worked out by hand in MM_TEXT, a unit a
// pixel.
class ShapeCatcher final : public GdiSurface {
 public:
  void FillShape(const DeviceShape& shape, const LogicalBrush&, const DrawState&) override {
    shapes.push_back(shape);
  }
  void StrokeShape(const DeviceShape& shape, const LogicalPen&, double, const DrawState&) override {
    shapes.push_back(shape);
  }
  void DrawText(const TextPlacement&, const DrawState&) override {}
  void Blit(const DeviceBlit&, const DrawState&) override {}
  void FillRect(const QRect&, std::uint32_t, const LogicalBrush&, const DrawState&) override {}
  void FillGradient(const DeviceGradient&, const DrawState&) override {}
  std::vector<DeviceShape> shapes;
};

struct ShapeFormCase {
  const char* name;
  std::function<void(GdiDevice&)> play;
  PixelFigures figures;  // each shape's; none: a path
};
void PrintTo(const ShapeFormCase& c, std::ostream* os) { *os << c.name; }

class DeviceShapeForm : public ::testing::TestWithParam<ShapeFormCase> {};

TEST_P(DeviceShapeForm, IsFiguresForLinesAndAPathForCurves) {
  ShapeCatcher surface;
  GdiDevice device(surface, QRect(0, 0, 48, 48), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
  BlackObjects(device);
  GetParam().play(device);
  ASSERT_FALSE(surface.shapes.empty());
  for (const DeviceShape& shape : surface.shapes) {
    EXPECT_FALSE(shape.ellipse);
    if (GetParam().figures.empty()) {
      EXPECT_TRUE(shape.path);
    } else {
      EXPECT_FALSE(shape.path);
      EXPECT_EQ(shape.figures, GetParam().figures);
    }
  }
}

const ShapeFormCase kShapeFormCases[] = {
    // Closed back to the first corner, which the file left out.
    {"PolygonClosesBackToItsStart",
     [](GdiDevice& d) {
       d.Polygon({QPoint(1, 1), QPoint(9, 1), QPoint(9, 7)});
     },
     {QPolygon{QPoint(1, 1), QPoint(9, 1), QPoint(9, 7), QPoint(1, 1)}}},
    // Already back at its start: no second closing point.
    {"ClosedPolygonKeepsItsPoints",
     [](GdiDevice& d) {
       d.Polygon({QPoint(1, 1), QPoint(9, 1), QPoint(1, 1)});
     },
     {QPolygon{QPoint(1, 1), QPoint(9, 1), QPoint(1, 1)}}},
    // Open, and a repeated point kept where the file repeats it.
    {"PolylineStaysOpen",
     [](GdiDevice& d) {
       d.Polyline({QPoint(0, 0), QPoint(5, 5), QPoint(5, 5)});
     },
     {QPolygon{QPoint(0, 0), QPoint(5, 5), QPoint(5, 5)}}},
    {"LineOnOnePixelIsThatPixel",
     [](GdiDevice& d) {
       d.MoveTo(QPoint(3, 4));
       d.LineTo(QPoint(3, 4));
     },
     {QPolygon{QPoint(3, 4)}}},
    // Pixels 2..5 across and 2..4 down: the figure runs round their outer edges.
    {"RectangleRunsRoundItsPixels",
     [](GdiDevice& d) { d.Rectangle(Box(2, 2, 6, 5)); },
     {QPolygon{QPoint(2, 2), QPoint(6, 2), QPoint(6, 5), QPoint(2, 5), QPoint(2, 2)}}},
    // A path bracket of lines, drawn: its figures, the bracket's opening move dropped.
    {"PathBracketOfLinesIsItsFigures",
     [](GdiDevice& d) {
       d.BeginPath();
       d.Polygon({QPoint(1, 1), QPoint(9, 1), QPoint(9, 7)});
       d.EndPath();
       d.StrokePath();
     },
     {QPolygon{QPoint(1, 1), QPoint(9, 1), QPoint(9, 7), QPoint(1, 1)}}},
    {"ChordIsAPath",
     [](GdiDevice& d) { d.Chord(Box(0, 0, 20, 10), QPoint(20, 5), QPoint(0, 5)); },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Device, DeviceShapeForm, ::testing::ValuesIn(kShapeFormCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path bracket records only between BeginPath and EndPath, hands its path over once, and
// AbortPath leaves nothing to take.
TEST(PathBracket, RecordsOnlyBetweenBeginAndEnd) {
  PathBracket bracket;
  bracket.MoveTo(QPoint(1, 1));
  bracket.LineTo(QPoint(2, 2));
  EXPECT_EQ(bracket.Path().elementCount(), 0);
  bracket.Begin(QPoint(3, 3));
  bracket.LineTo(QPoint(5, 3));
  bracket.LineTo(QPoint(5, 6));
  bracket.CloseFigure();
  bracket.End();
  bracket.LineTo(QPoint(9, 9));
  EXPECT_FALSE(bracket.Recording());
  const QList<QPolygonF> figures = bracket.Take().toSubpathPolygons();
  ASSERT_EQ(figures.size(), 1);
  EXPECT_EQ(figures.front(),
            QPolygonF({QPointF(3, 3), QPointF(5, 3), QPointF(5, 6), QPointF(3, 3)}));
  EXPECT_EQ(bracket.Take().elementCount(), 0);
  bracket.Begin(QPoint(0, 0));
  bracket.LineTo(QPoint(4, 0));
  bracket.Abort();
  EXPECT_FALSE(bracket.Recording());
  EXPECT_EQ(bracket.Take().elementCount(), 0);
}

// Points and rectangles a file may give anywhere in 32 bits: the device's differences of them
// must not overflow (the sanitising builds stop on it), and what it draws stays on the output.
TEST(DeviceHooks, IsotropicViewportShrinksToWholePixelsOfEqualLength) {
  const auto play = [](QSizeF pixels_per_mm, QSize window, QSize viewport, const QRect& box) {
    RecordingSurface surface;
    GdiDevice device(surface, QRect(0, 0, 1000, 1000), pixels_per_mm, QTransform());
    BlackObjects(device);
    device.SetMapMode(gdi::kMmIsotropic);
    device.SetWindowExt(window);
    device.SetViewportExt(viewport);
    device.Rectangle(box);
    return surface.Calls();
  };
  const QSizeF square(96 / 25.4, 96 / 25.4);
  // A unit is 33.3 pixels across, so the viewport's 100 rows shrink to 66.7, kept as 67.
  // Twenty units down are 670 pixels, not 666.7.
  EXPECT_EQ(play(square, QSize(3, 2), QSize(100, 100), Box(0, 0, 3, 20)),
            (Calls{"Fill 0 0 100 670", "Stroke 0 0 100 670 width 0"}));
  // Units are made equal on the screen, whose pixels are 271 / 1024 = 0.26465 mm wide and
  // 203 / 768 = 0.26432 mm tall, whatever device the file was recorded for. A unit of
  // 947 / 948 pixels across is then longer than one of 658 / 659 pixels down, and the viewport
  // narrows to 945.40 pixels, kept as 945; counted in pixels, it would be 946.56.
  for (const QSizeF recorded : {square, QSizeF(1280 / 338.0, 1024 / 270.0)}) {
    EXPECT_EQ(play(recorded, QSize(948, -659), QSize(947, -658), Box(0, 0, 948, 659)),
              (Calls{"Fill 0 0 945 658", "Stroke 0 0 945 658 width 0"}));
  }
}

TEST(DeviceHooks, FarCoordinatesDoNotOverflow) {
  constexpr int kFar = 2'000'000'000;
  RecordingSurface surface;
  {
    GdiDevice d(surface, QRect(0, 0, 48, 48), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
    BlackObjects(d);
    const QRect box = Box(-kFar, -kFar, 10, 10);
    d.Arc(box, QPoint(kFar, kFar), QPoint(-kFar, 0));
    d.Chord(Box(kFar - 10, 0, kFar, 10), QPoint(-kFar, -kFar), QPoint(0, kFar));
    d.Pie(box, QPoint(kFar, -kFar), QPoint(kFar, kFar));
    auto image = std::make_shared<QImage>(2, 2, QImage::Format_RGB32);
    image->fill(Qt::black);
    BitmapBlit blit;
    blit.image = image;
    blit.source = QRect(0, 0, 2, 2);
    constexpr int kReaderLimit = 1 << 28;  // the readers hold a blit's origin and extent to this
    blit.dest = QRect(kReaderLimit, kReaderLimit, kReaderLimit, kReaderLimit);
    d.DrawBitmap(blit);
    blit.parallelogram =
        std::array<QPoint, 3>{QPoint(-kFar, -kFar), QPoint(kFar, -kFar), QPoint(-kFar, kFar)};
    d.DrawBitmap(blit);
  }
  EXPECT_FALSE(surface.Calls().empty());
}

}  // namespace
