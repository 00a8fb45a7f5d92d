// Which pixels the GDI's rules light: lines by the diamond rule (first pixel in, last out,
// ties to the upper or left pixel), fills at pixel centres on whole coordinates.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/gdi/GdiTypes.h"
#include "picture/metafile/pixels/BezierPoints.h"
#include "picture/metafile/pixels/CosmeticLines.h"
#include "picture/metafile/pixels/EllipsePixels.h"
#include "picture/metafile/pixels/PolygonPixels.h"
#include "picture/metafile/pixels/WidePen.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

struct LineCase {
  const char* name;
  std::vector<QPoint> points;
  std::vector<int> dashes;
  std::vector<QPoint> lit;
  std::vector<QPoint> gaps;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CosmeticLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CosmeticLine, LightsThePixelsOfTheDiamondRule) {
  const LineCase& c = GetParam();
  cosmetic_lines::LinePixels pixels;
  cosmetic_lines::TraceFigure(c.points, QRect(-50, -50, 100, 100), c.dashes, pixels);
  EXPECT_EQ(pixels.lit, c.lit);
  EXPECT_EQ(pixels.gaps, c.gaps);
}

// Worked out by hand from the rule.
const LineCase kLines[] = {
    {"Right", {{1, 1}, {4, 1}}, {}, {{1, 1}, {2, 1}, {3, 1}}, {}},
    {"Left", {{4, 1}, {1, 1}}, {}, {{4, 1}, {3, 1}, {2, 1}}, {}},
    {"Down", {{2, 1}, {2, 4}}, {}, {{2, 1}, {2, 2}, {2, 3}}, {}},
    {"Up", {{2, 4}, {2, 1}}, {}, {{2, 4}, {2, 3}, {2, 2}}, {}},
    {"Diagonal", {{0, 0}, {3, -3}}, {}, {{0, 0}, {1, -1}, {2, -2}}, {}},
    // Half way between two rows at x = 1 and 3: the upper pixel, whichever way it runs.
    {"AcrossTiesUp", {{0, 0}, {4, 2}}, {}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {}},
    {"AcrossTiesUpBackwards", {{4, 2}, {0, 0}}, {}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}, {}},
    // Half way between two columns: the left one.
    {"DownTiesLeft", {{0, 0}, {1, 2}}, {}, {{0, 0}, {0, 1}}, {}},
    {"Nothing", {{3, 3}, {3, 3}}, {}, {}, {}},
    // Each corner once: every segment leaves its end to the next.
    {"Corner", {{0, 0}, {2, 0}, {2, 2}}, {}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}, {}},
    // Two on, one off, the pattern running on across the corner.
    {"Styled",
     {{0, 0}, {2, 0}, {5, 0}, {5, 2}},
     {2, 1},
     {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {5, 1}},
     {{2, 0}, {5, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, CosmeticLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CosmeticLine, OnlyTheVisiblePartIsWalkedAndItIsTheSame) {
  // Lines far longer than the visible square, one reaching in from each side.
  const QRect visible(0, 0, 10, 10);
  const std::vector<std::vector<QPoint>> lines = {
      {{-100000, 3}, {100000, 7}}, {{7, 100000}, {2, -100000}}, {{-20, 30}, {30, -20}}};
  for (const auto& line : lines) {
    cosmetic_lines::LinePixels whole;
    cosmetic_lines::TraceFigure(line, QRect(-200000, -200000, 400000, 400000), {}, whole);
    std::vector<QPoint> inside;
    for (const QPoint& p : whole.lit) {
      if (visible.contains(p)) inside.push_back(p);
    }
    cosmetic_lines::LinePixels seen;
    cosmetic_lines::TraceFigure(line, visible, {}, seen);
    EXPECT_EQ(seen.lit, inside);
    EXPECT_FALSE(seen.lit.empty());
  }
}

TEST(CosmeticLine, FiguresOfAPathEachStartTheirOwnPattern) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(3, 0);
  path.moveTo(0, 2);
  path.lineTo(3, 2);
  const std::vector<int> dashes = {1, 1};
  std::vector<QPoint> lit;
  cosmetic_lines::Trace(path, QRect(0, 0, 10, 10), dashes,
                        [&](const cosmetic_lines::LinePixels& pixels) {
                          lit.insert(lit.end(), pixels.lit.begin(), pixels.lit.end());
                        });
  EXPECT_EQ(lit, (std::vector<QPoint>{{0, 0}, {2, 0}, {0, 2}, {2, 2}}));
}

TEST(CosmeticLine, ALongLineComesInBatchesThatAddUpToIt) {
  // 100,000 pixels of a path a few thousand at a time, none lost or repeated, and a curve
  // flattened on its way.
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(100000, 50);
  path.cubicTo(100000, 60, 100010, 70, 100020, 70);
  std::size_t batches = 0;
  std::vector<QPoint> lit;
  cosmetic_lines::Trace(path, QRect(-10, -10, 200000, 200), {},
                        [&](const cosmetic_lines::LinePixels& pixels) {
                          ++batches;
                          EXPECT_LE(pixels.lit.size(), 4096u);
                          lit.insert(lit.end(), pixels.lit.begin(), pixels.lit.end());
                        });
  EXPECT_GT(batches, 20u);
  ASSERT_GT(lit.size(), 100000u);
  EXPECT_EQ(lit.front(), QPoint(0, 0));
  EXPECT_EQ(lit[99999], QPoint(99999, 50));
  EXPECT_EQ(lit[100000], QPoint(100000, 50));  // where the curve starts
  for (std::size_t k = 1; k < lit.size(); ++k) {
    // Each pixel touches the one before it.
    EXPECT_LE(
        std::max(std::abs(lit[k].x() - lit[k - 1].x()), std::abs(lit[k].y() - lit[k - 1].y())), 1)
        << k;
  }
}

// --- Ellipses ------------------------------------------------------------------------------

// Row by row over `area`: '#' where one of `runs` lies, each a single row inside the area
// and no pixel given twice.
std::vector<std::string> Covered(const std::vector<QRect>& runs, const QRect& area) {
  std::vector<std::string> rows(std::size_t(area.height()),
                                std::string(std::size_t(area.width()), '.'));
  for (const QRect& r : runs) {
    EXPECT_EQ(r.height(), 1);
    if (!area.contains(r)) {
      ADD_FAILURE() << "outside: " << r.x() << ", " << r.y();
      continue;
    }
    for (int x = r.left(); x <= r.right(); ++x) {
      char& pixel = rows[std::size_t(r.top() - area.top())][std::size_t(x - area.left())];
      EXPECT_EQ(pixel, '.') << "given twice: " << x << ", " << r.top();
      pixel = '#';
    }
  }
  return rows;
}

struct EllipseCase {
  const char* name;
  QRect extent;
  // Row by row from the extent's top left: '#' outline, 'o' inside only, '.' outside.
  std::vector<std::string> picture;
};
void PrintTo(const EllipseCase& c, std::ostream* os) { *os << c.name; }

class EllipseRaster : public ::testing::TestWithParam<EllipseCase> {};

std::vector<std::string> Picture(const QRect& extent, const ellipse_pixels::Spans& spans) {
  std::vector<std::string> rows(std::size_t(extent.height()),
                                std::string(std::size_t(extent.width()), '.'));
  const auto paint = [&](const std::vector<QRect>& rects, char mark) {
    for (const QRect& r : rects) {
      EXPECT_EQ(r.height(), 1);
      EXPECT_TRUE(extent.contains(r)) << r.x() << ", " << r.y();
      for (int x = r.left(); x <= r.right(); ++x) {
        rows[std::size_t(r.top() - extent.top())][std::size_t(x - extent.left())] = mark;
      }
    }
  };
  paint(spans.inside, 'o');
  paint(spans.outline, '#');
  return rows;
}

TEST_P(EllipseRaster, LightsTheTraceAndFillsBetweenItsEnds) {
  const EllipseCase& c = GetParam();
  const ellipse_pixels::Spans spans = ellipse_pixels::Rasterise(c.extent, c.extent);
  EXPECT_EQ(Picture(c.extent, spans), c.picture);
  // The outline lies within the inside.
  std::vector<std::string> inside = Picture(c.extent, {spans.inside, {}});
  std::vector<std::string> outline = Picture(c.extent, {{}, spans.outline});
  for (std::size_t y = 0; y < inside.size(); ++y) {
    for (std::size_t x = 0; x < inside[y].size(); ++x) {
      if (outline[y][x] == '#') {
        EXPECT_EQ(inside[y][x], 'o') << x << ", " << y;
      }
    }
  }
}

// The GDI's trace, step by step: from the middle row's right end the midpoint method walks
// a quarter of the outline, which is mirrored about both axes. The first three are the GDI's
// chart markers as its playback draws them.
const EllipseCase kEllipses[] = {
    {"Circle9",
     QRect(10, 20, 9, 9),
     {"...###...", ".##ooo##.", ".#ooooo#.", "#ooooooo#", "#ooooooo#", "#ooooooo#", ".#ooooo#.",
      ".##ooo##.", "...###..."}},
    {"Circle5", QRect(0, 0, 5, 5), {".###.", "#ooo#", "#ooo#", "#ooo#", ".###."}},
    // A half-pixel centre row: straight sides, where Qt's ellipse steps in at both ends.
    {"FiveBySix", QRect(-3, -3, 5, 6), {".###.", "#ooo#", "#ooo#", "#ooo#", "#ooo#", ".###."}},
    // Flat: the trace leaves the middle row two columns in, where a rule by distance from
    // the curve would take all but the corners.
    {"Flat", QRect(0, 0, 8, 3), {"..####..", "##oooo##", "..####.."}},
    // Narrow and even: the quarter ends before the top and bottom rows, which stay empty.
    {"NarrowAndEven", QRect(0, 0, 4, 7), {"....", ".##.", "#oo#", "#oo#", "#oo#", ".##.", "...."}},
    {"OneRow", QRect(0, 0, 4, 1), {"####"}},
    {"OneColumn", QRect(0, 0, 1, 3), {"#", "#", "#"}},
    {"OnePixel", QRect(7, 7, 1, 1), {"#"}},
    {"TwoByTwo", QRect(0, 0, 2, 2), {"##", "##"}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, EllipseRaster, ::testing::ValuesIn(kEllipses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EllipseRaster, GivesOnlyTheRowsAskedForAndTheSameOutlineThere) {
  const QRect extent(0, -1000000, 40, 2000001);
  const ellipse_pixels::Spans part = ellipse_pixels::Rasterise(extent, QRect(0, -3, 100, 7));
  ASSERT_EQ(part.inside.size(), 7u);
  EXPECT_EQ(part.inside.front(), QRect(QPoint(0, -3), QPoint(39, -3)));
  // The sides are steep here: one outline pixel at each end of a row.
  ASSERT_EQ(part.outline.size(), 14u);
  EXPECT_EQ(part.outline[0], QRect(0, -3, 1, 1));
  EXPECT_EQ(part.outline[1], QRect(39, -3, 1, 1));
  // The top row is all outline, whether asked for alone or with the rows below it.
  const ellipse_pixels::Spans top = ellipse_pixels::Rasterise(QRect(0, 0, 9, 9), QRect(0, 0, 9, 1));
  ASSERT_EQ(top.outline.size(), 1u);
  EXPECT_EQ(top.outline[0], QRect(3, 0, 3, 1));
}

struct RingCase {
  const char* name;
  int width;
  // Row by row over the extent grown by a pixel all round: '#' lit by the pen.
  std::vector<std::string> picture;
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class EllipseRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(EllipseRing, LaysThePenAlongEachStepOfTheTrace) {
  const RingCase& c = GetParam();
  const QRect extent(0, 0, 9, 9);
  const QRect area = extent.adjusted(-1, -1, 1, 1);
  EXPECT_EQ(Covered(wide_pen::EllipseRing(extent, c.width, 0, area), area), c.picture);
}

// The 9 x 9 circle of the table above. A band of the pen's width along each step, and a dot
// of the pen's shape at each point: on so small a circle they close over the top and bottom,
// and an odd pen's bands round differently going up and going down.
const RingCase kRings[] = {
    {"OnePixel",
     1,
     {"...........", "....###....", "..##...##..", "..#.....#..", ".#.......#.", ".#.......#.",
      ".#.......#.", "..#.....#..", "..##...##..", "....###....", "..........."}},
    {"TwoPixels",
     2,
     {"...####....", ".########..", ".########..", "###....###.", "###....###.", "##......##.",
      "###....###.", "####..####.", ".########..", "..######...", "..........."}},
    {"ThreePixels",
     3,
     {"....#####..", "..#######..", ".##########", "######.###.", "###....####", "####....###",
      "###....####", "######.###.", ".##########", "..#######..", "....#####.."}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, EllipseRing, ::testing::ValuesIn(kRings),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rasterised through the player --------------------------------------------------------

Colour At(const Raster& raster, int x, int y) { return raster.PixelAt(x, y) & 0xFFFFFF; }
constexpr Colour kBlack = 0;
constexpr Colour kWhite = 0xFFFFFF;

constexpr int kMoveToEx = 27;
constexpr int kLineTo = 54;
constexpr int kSelectObject = 37;
constexpr int kCreatePen = 38;
constexpr int kCreateBrushIndirect = 39;
constexpr int kSetBkMode = 18;
constexpr int kSetBkColor = 25;
constexpr int kPolygon = 3;
constexpr std::int32_t kStock = std::int32_t(0x80000000);

TEST(GdiLines, RunUpAndLeftFromTheirFirstPixelAndLeaveOutTheirLast) {
  EmfWriter file(20, 20);
  file.Add(kMoveToEx, {3, 12}).Add(kLineTo, {3, 4}).Add(kMoveToEx, {16, 15}).Add(kLineTo, {8, 15});
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  EXPECT_EQ(At(r, 3, 12), kBlack);
  EXPECT_EQ(At(r, 3, 5), kBlack);
  EXPECT_EQ(At(r, 3, 4), kWhite);
  EXPECT_EQ(At(r, 16, 15), kBlack);
  EXPECT_EQ(At(r, 9, 15), kBlack);
  EXPECT_EQ(At(r, 8, 15), kWhite);
}

TEST(GdiLines, KeepTheirPixelsUnderARasterOperation) {
  // R2_NOT inverts the white background along the line: the same pixels as a plain pen.
  EmfWriter file(20, 20);
  file.Add(20, {6}).Add(kMoveToEx, {3, 12}).Add(kLineTo, {3, 4});  // EMR_SETROP2
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  EXPECT_EQ(At(r, 3, 12), kBlack);
  EXPECT_EQ(At(r, 3, 5), kBlack);
  EXPECT_EQ(At(r, 3, 4), kWhite);
  EXPECT_EQ(At(r, 4, 8), kWhite);
}

TEST(GdiLines, AnOpaqueBackgroundFillsTheGapsOfAStyledPen) {
  // PS_DOT, three pixels on and three off, over a red background colour; then the same line
  // with a transparent background.
  EmfWriter file(20, 20);
  file.Add(kCreatePen, {1, 2, 0, 0, 0})
      .Add(kSelectObject, {1})
      .Add(kSetBkColor, {0x0000FF})
      .Add(kMoveToEx, {0, 5})
      .Add(kLineTo, {12, 5})
      .Add(kSetBkMode, {1})
      .Add(kMoveToEx, {0, 10})
      .Add(kLineTo, {12, 10});
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  const Colour red = MakeColour(255, 0, 0);
  for (int x : {0, 2, 6, 8}) EXPECT_EQ(At(r, x, 5), kBlack) << x;
  for (int x : {3, 5, 9, 11}) EXPECT_EQ(At(r, x, 5), red) << x;
  EXPECT_EQ(At(r, 12, 5), kWhite);
  EXPECT_EQ(At(r, 1, 10), kBlack);
  EXPECT_EQ(At(r, 4, 10), kWhite);
}

// EMR_POLYGON through `corners` (x, y in turn) with a black brush and no pen, on a picture of
// `width` x `height` units, one a pixel.
Raster BlackPolygonWithoutPen(int width, int height, std::initializer_list<int> corners) {
  std::vector<std::uint8_t> polygon;
  for (int i = 0; i < 4; ++i) Put32(polygon, 0);  // bounds, unused
  Put32(polygon, std::uint32_t(corners.size() / 2));
  for (const int v : corners) Put32(polygon, std::uint32_t(v));
  EmfWriter file(width, height);
  file.Add(kCreateBrushIndirect, {1, 0, 0, 0})
      .Add(kSelectObject, {1})
      .Add(kSelectObject, {kStock | 8})  // NULL_PEN
      .AddBytes(kPolygon, polygon);
  return RenderEmf(MemorySource(file.Bytes()));
}

TEST(GdiFills, SampleTheShapeAtWholeCoordinates) {
  // A right triangle with a null pen: the pixels whose centres, on whole coordinates, lie
  // inside, those on its slanted (right) edge, such as (3, 2), left out.
  const Raster r = BlackPolygonWithoutPen(12, 12, {0, 0, 9, 0, 0, 3});
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(At(r, x, y), x + 3 * y < 9 ? kBlack : kWhite) << x << ", " << y;
    }
  }
}

// The runs polygon_pixels::Scan hands over, in order.
std::vector<QRect> Runs(const std::vector<QPolygon>& polygons, bool winding, const QRect& rows) {
  std::vector<QRect> runs;
  polygon_pixels::Scan(polygons, winding, rows, [&](int y, int first, int last) {
    runs.emplace_back(QPoint(first, y), QPoint(last, y));
  });
  return runs;
}

struct PolygonCase {
  const char* name;
  std::vector<QPolygon> polygons;
  bool winding;
  // Row by row from (0, 0): '#' filled.
  std::vector<std::string> picture;
};
void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.name; }

class PolygonFill : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(PolygonFill, TakesThePixelsWhoseTopLeftCornerIsInside) {
  const PolygonCase& c = GetParam();
  const QRect area(0, 0, int(c.picture.front().size()), int(c.picture.size()));
  EXPECT_EQ(Covered(Runs(c.polygons, c.winding, area), area), c.picture);
}

const QPolygon kSquare({QPoint(0, 0), QPoint(4, 0), QPoint(4, 4), QPoint(0, 4)});
const QPolygon kSquareBelowRight({QPoint(2, 2), QPoint(6, 2), QPoint(6, 6), QPoint(2, 6)});
const QPolygon kSquareBelowRightTurnedBack({QPoint(2, 2), QPoint(2, 6), QPoint(6, 6),
                                            QPoint(6, 2)});

const PolygonCase kPolygons[] = {
    // Sampled at each row's top, a shallow edge is six columns further on from one row to
    // the next; the rows through its top and bottom corners take nothing, which sampling a
    // hair below the row's top would not give.
    {"ShallowEdges",
     {QPolygon({QPoint(0, 0), QPoint(12, 2), QPoint(0, 4)})},
     false,
     {".............", "######.......", "############.", "######.......", "............."}},
    {"OverlapAlternates",
     {kSquare, kSquareBelowRight},
     false,
     {"####..", "####..", "##..##", "##..##", "..####", "..####"}},
    {"OverlapWindsTheSameWay",
     {kSquare, kSquareBelowRight},
     true,
     {"####..", "####..", "######", "######", "..####", "..####"}},
    {"OverlapWindsBothWays",
     {kSquare, kSquareBelowRightTurnedBack},
     true,
     {"####..", "####..", "##..##", "##..##", "..####", "..####"}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, PolygonFill, ::testing::ValuesIn(kPolygons),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PolygonFill, GivesOnlyTheRowsAskedFor) {
  // A triangle a million rows tall, asked for three rows near its middle.
  const std::vector<QPolygon> tall = {
      QPolygon({QPoint(0, 0), QPoint(1000, 1000000), QPoint(0, 1000000)})};
  const std::vector<QRect> part = Runs(tall, false, QRect(0, 500000, 2000, 3));
  ASSERT_EQ(part.size(), 3u);
  EXPECT_EQ(part.front(), QRect(QPoint(0, 500000), QPoint(499, 500000)));
}

TEST(GdiFills, AShallowEdgeIsSampledAtTheTopOfEachRow) {
  // The first case of the table above, played: the row through the left corners stays
  // white, and the middle row runs to column 11.
  const Raster r = BlackPolygonWithoutPen(16, 8, {0, 0, 12, 2, 0, 4});
  for (int x = 0; x < 14; ++x) {
    EXPECT_EQ(At(r, x, 0), kWhite) << x;
    EXPECT_EQ(At(r, x, 1), x < 6 ? kBlack : kWhite) << x;
    EXPECT_EQ(At(r, x, 2), x < 12 ? kBlack : kWhite) << x;
  }
}

struct WidePenCase {
  const char* name;
  int width;
  std::uint32_t style;  // end caps and joins
  std::vector<QPoint> points;
  // Row by row from (0, 0): '#' covered.
  std::vector<std::string> picture;
};
void PrintTo(const WidePenCase& c, std::ostream* os) { *os << c.name; }

class WidePen : public ::testing::TestWithParam<WidePenCase> {};

TEST_P(WidePen, LaysBandsJoinsAndCapsInThePensStyles) {
  const WidePenCase& c = GetParam();
  const QRect area(0, 0, int(c.picture.front().size()), int(c.picture.size()));
  const wide_pen::Figure figure{c.points, false};
  const std::optional<std::vector<QRect>> runs =
      wide_pen::Stroke(std::span(&figure, 1), wide_pen::Pen{c.width, c.style}, area, 1000);
  ASSERT_TRUE(runs);
  EXPECT_EQ(Covered(*runs, area), c.picture);
}

// A band reaches width / 2 pixels above or left of its line and the rest below or right. The
// corner cases turn right from (1, 1) to (6, 1) and down to (6, 6); they differ in row 0.
const WidePenCase kWidePens[] = {
    {"FlatCaps",
     3,
     gdi::kPsEndcapFlat,
     {QPoint(1, 2), QPoint(7, 2)},
     {".........", ".######..", ".######..", ".######..", "........."}},
    {"SquareCapsReachHalfThePen",
     3,
     gdi::kPsEndcapSquare,
     {QPoint(1, 2), QPoint(7, 2)},
     {".........", "########.", "########.", "########.", "........."}},
    {"RoundCapsAreThePensOwnDot",
     3,
     0,
     {QPoint(1, 2), QPoint(7, 2)},
     {".........", ".#######.", "#########", ".#######.", "........."}},
    {"EvenWidthGoesLeft",
     2,
     gdi::kPsEndcapFlat,
     {QPoint(3, 1), QPoint(3, 5)},
     {".....", "..##.", "..##.", "..##.", "..##.", "....."}},
    {"MitredCorner",
     3,
     gdi::kPsEndcapFlat | gdi::kPsJoinMiter,
     {QPoint(1, 1), QPoint(6, 1), QPoint(6, 6)},
     {".#######.", ".#######.", ".#######.", ".....###.", ".....###.", ".....###.", "........."}},
    {"BevelledCorner",
     3,
     gdi::kPsEndcapFlat | gdi::kPsJoinBevel,
     {QPoint(1, 1), QPoint(6, 1), QPoint(6, 6)},
     {".#####...", ".#######.", ".#######.", ".....###.", ".....###.", ".....###.", "........."}},
    {"RoundCorner",
     3,
     gdi::kPsEndcapFlat,
     {QPoint(1, 1), QPoint(6, 1), QPoint(6, 6)},
     {".######..", ".#######.", ".#######.", ".....###.", ".....###.", ".....###.", "........."}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, WidePen, ::testing::ValuesIn(kWidePens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiLines, AWidePenIsLaidBandByBandThroughThePlayer) {
  // EMR_POLYLINE right and down with a 3-pixel pen of the old style: round caps and joins.
  constexpr int kPolyline = 4;
  std::vector<std::uint8_t> polyline;
  for (int v : {1, 1, 7, 7, 3, 1, 1, 6, 1, 6, 6}) Put32(polyline, std::uint32_t(v));
  EmfWriter file(9, 9);
  file.Add(kCreatePen, {1, 0, 3, 0, 0}).Add(kSelectObject, {1}).AddBytes(kPolyline, polyline);
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  const std::vector<std::string> expected = {".######..", "########.", ".#######.",
                                             ".....###.", ".....###.", ".....###.",
                                             ".....###.", "......#..", "........."};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(At(r, x, y), expected[std::size_t(y)][std::size_t(x)] == '#' ? kBlack : kWhite)
          << x << ", " << y;
    }
  }
}

struct BezierCase {
  const char* name;
  std::vector<QPoint> points;
  std::vector<QPoint> polyline;
};
void PrintTo(const BezierCase& c, std::ostream* os) { *os << c.name; }

class BezierPoints : public ::testing::TestWithParam<BezierCase> {};

TEST_P(BezierPoints, HalveTheCurveUntilItsControlPointsHugTheChord) {
  const BezierCase& c = GetParam();
  const std::optional<std::vector<QPoint>> flat = bezier_points::Flatten(c.points, 100);
  ASSERT_TRUE(flat);
  EXPECT_EQ(*flat, c.polyline);
}

// Worked in sixteenths of a unit as the GDI works them: midpoints rounded up, a piece flat
// when its control points are between its ends and within a unit of its chord.
const BezierCase kBeziers[] = {
    {"StraightIsOneLine",
     {QPoint(0, 0), QPoint(3, 0), QPoint(6, 0), QPoint(9, 0)},
     {QPoint(0, 0), QPoint(9, 0)}},
    // Control points beyond the ends along the chord are never flat, however close.
    {"Arch",
     {QPoint(0, 0), QPoint(0, 8), QPoint(8, 8), QPoint(8, 0)},
     {QPoint(0, 0), QPoint(1, 5), QPoint(4, 6), QPoint(7, 5), QPoint(8, 0)}},
    {"TwoCurvesShareTheirJoint",
     {QPoint(0, 0), QPoint(3, 0), QPoint(6, 0), QPoint(9, 0), QPoint(9, 3), QPoint(9, 6),
      QPoint(9, 9), QPoint(1, 1)},
     {QPoint(0, 0), QPoint(9, 0), QPoint(9, 9)}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, BezierPoints, ::testing::ValuesIn(kBeziers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BezierPoints, RefuseMorePointsThanAllowed) {
  const std::vector<QPoint> arch = {QPoint(0, 0), QPoint(0, 8), QPoint(8, 8), QPoint(8, 0)};
  EXPECT_FALSE(bezier_points::Flatten(arch, 4));
  EXPECT_TRUE(bezier_points::Flatten(arch, 5));
}

TEST(GdiLines, ACurveIsDrawnAsTheLinesThroughItsFlattenedPoints) {
  // EMR_POLYBEZIER16 with a one-pixel pen: exactly the pixels of the line rule along the
  // polyline the GDI's flattening gives, which Qt's own curve does not light.
  constexpr int kPolyBezier16 = 85;
  const std::vector<QPoint> curve = {QPoint(2, 20), QPoint(2, 2), QPoint(30, 2), QPoint(30, 20)};
  std::vector<std::uint8_t> record;
  for (int i = 0; i < 4; ++i) Put32(record, 0);  // bounds, unused
  Put32(record, std::uint32_t(curve.size()));
  for (const QPoint& p : curve) {
    Put16(record, std::uint16_t(p.x()));
    Put16(record, std::uint16_t(p.y()));
  }
  EmfWriter file(32, 24);
  file.AddBytes(kPolyBezier16, record);
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  const std::optional<std::vector<QPoint>> flat = bezier_points::Flatten(curve, 1000);
  ASSERT_TRUE(flat);
  cosmetic_lines::LinePixels lit;
  cosmetic_lines::TraceFigure(*flat, QRect(0, 0, 32, 24), {}, lit);
  std::vector<std::string> expected(24, std::string(32, '.'));
  for (const QPoint& p : lit.lit) expected[std::size_t(p.y())][std::size_t(p.x())] = '#';
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      EXPECT_EQ(At(r, x, y), expected[std::size_t(y)][std::size_t(x)] == '#' ? kBlack : kWhite)
          << x << ", " << y;
    }
  }
}

// EMR_ELLIPSE over `box` (left, top, right, bottom) with a black brush and a red pen
// `pen_width` units wide, on a picture of `width` x `height` units, one a pixel.
Raster RedEllipseOverBlack(int width, int height, std::int32_t pen_width,
                           std::initializer_list<std::int32_t> box) {
  constexpr int kEllipse = 42;
  EmfWriter file(width, height);
  file.Add(kCreateBrushIndirect, {1, 0, 0, 0})
      .Add(kSelectObject, {1})
      .Add(kCreatePen, {2, 0, pen_width, 0, 0x0000FF})
      .Add(kSelectObject, {2})
      .Add(kEllipse, box);
  return RenderEmf(MemorySource(file.Bytes()));
}

TEST(GdiEllipses, AMarkerKeepsStraightSidesAndItsFillInsideItsOutline) {
  // EMR_ELLIPSE in (2, 2) - (7, 8): an outline through columns 2..6 and rows 2..7 in red, a
  // black fill, drawn as the five by six case of the table above.
  const Raster r = RedEllipseOverBlack(12, 12, 0, {2, 2, 7, 8});
  const Colour red = MakeColour(255, 0, 0);
  const std::vector<std::string> expected = {".###.", "#ooo#", "#ooo#", "#ooo#", "#ooo#", ".###."};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 5; ++x) {
      const char c = expected[std::size_t(y)][std::size_t(x)];
      EXPECT_EQ(At(r, 2 + x, 2 + y), c == '#' ? red : c == 'o' ? kBlack : kWhite) << x << ", " << y;
    }
  }
  EXPECT_EQ(At(r, 7, 4), kWhite);
  EXPECT_EQ(At(r, 4, 8), kWhite);
}

struct PlayedEllipseCase {
  const char* name;
  QSize picture;
  std::int32_t pen;
  QRect box;  // EMR_ELLIPSE's box, right and bottom excluded
};
void PrintTo(const PlayedEllipseCase& c, std::ostream* os) { *os << c.name; }

class GdiEllipses : public ::testing::TestWithParam<PlayedEllipseCase> {};

TEST_P(GdiEllipses, KeepThePixelRulesThroughThePlayer) {
  // A red pen over a black brush: every pixel of the picture is the ring's, the inside's or
  // the background's exactly as the rules above give them.
  const PlayedEllipseCase& c = GetParam();
  const QRect& b = c.box;
  const Raster r = RedEllipseOverBlack(c.picture.width(), c.picture.height(), c.pen,
                                       {b.left(), b.top(), b.right() + 1, b.bottom() + 1});
  ASSERT_EQ(r.Width(), c.picture.width());
  const QRect all(QPoint(0, 0), c.picture);
  std::vector<std::string> expected(std::size_t(all.height()),
                                    std::string(std::size_t(all.width()), '.'));
  const auto mark = [&](const std::vector<QRect>& spans, char mark) {
    for (const QRect& s : spans) {
      for (int x = s.left(); x <= s.right(); ++x)
        expected[std::size_t(s.top())][std::size_t(x)] = mark;
    }
  };
  mark(ellipse_pixels::Rasterise(b, all).inside, 'o');
  mark(wide_pen::EllipseRing(b, c.pen, 0, all), '#');
  const Colour red = MakeColour(255, 0, 0);
  int wrong = 0;
  for (int y = 0; y < all.height(); ++y) {
    for (int x = 0; x < all.width(); ++x) {
      const char m = expected[std::size_t(y)][std::size_t(x)];
      const Colour want = m == '#' ? red : m == 'o' ? kBlack : kWhite;
      if (At(r, x, y) != want && ++wrong <= 5) ADD_FAILURE() << x << ", " << y << ": " << m;
    }
  }
  EXPECT_EQ(wrong, 0);
}

const PlayedEllipseCase kPlayedEllipses[] = {
    {"Large", QSize(660, 480), 3, QRect(QPoint(20, 30), QPoint(620, 450))},
    // A 6-pixel pen on a 13 x 9 ellipse leaves holes inside the ring's middle rows: three
    // runs of red in one row.
    {"WidePenLeavingHoles", QSize(24, 20), 6, QRect(5, 5, 13, 9)},
};

INSTANTIATE_TEST_SUITE_P(Played, GdiEllipses, ::testing::ValuesIn(kPlayedEllipses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiFills, APathsPointsGoToWholePixelsFirst) {
  // A square path from logical 1 to 9 at 1.4 pixels a unit: its corners 1.4 and 12.6 round
  // to 1 and 13, so the fill takes pixels 1 to 12. Sampled where they fell, column 1 would be
  // left out.
  EmfWriter file(20, 20);
  file.Add(17, {8})       // SetMapMode: MM_ANISOTROPIC
      .Add(9, {10, 10})   // SetWindowExtEx
      .Add(11, {14, 14})  // SetViewportExtEx
      .Add(kCreateBrushIndirect, {1, 0, 0, 0})
      .Add(kSelectObject, {1})
      .Add(59, {})  // BeginPath
      .Add(kMoveToEx, {1, 1})
      .Add(kLineTo, {9, 1})
      .Add(kLineTo, {9, 9})
      .Add(kLineTo, {1, 9})
      .Add(61, {})               // CloseFigure
      .Add(60, {})               // EndPath
      .Add(62, {0, 0, 20, 20});  // FillPath
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  for (int x = 0; x < 15; ++x) EXPECT_EQ(At(r, x, 6), x >= 1 && x <= 12 ? kBlack : kWhite) << x;
  for (int y = 0; y < 15; ++y) EXPECT_EQ(At(r, 6, y), y >= 1 && y <= 12 ? kBlack : kWhite) << y;
}

}  // namespace
