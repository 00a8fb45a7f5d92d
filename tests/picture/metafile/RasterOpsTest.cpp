// The raster operations against their definitions in Microsoft's WMF documentation
// ([MS-WMF] 2.1.1.3 BinaryRasterOperation, 2.1.1.31 TernaryRasterOperation), where each is
// given as a Boolean expression of pen or pattern, source and destination.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <string>

#include "picture/metafile/gdi/GdiTypes.h"
#include "picture/metafile/paint/RasterOps.h"

namespace {

using gdi::Rop3Index;
using raster_ops::Rop2;
using raster_ops::Rop3;

// Operands whose bits take every combination: bit pairs (P, D) run through 00, 01, 10, 11
// and the pattern repeats over all 32 bits.
constexpr std::uint32_t kPen = 0xCCCCCCCC;
constexpr std::uint32_t kDest = 0xAAAAAAAA;

struct Rop2Case {
  const char* name;
  int code;
  std::function<std::uint32_t(std::uint32_t, std::uint32_t)> expected;
};
void PrintTo(const Rop2Case& c, std::ostream* os) { *os << c.name; }

class BinaryRop : public ::testing::TestWithParam<Rop2Case> {};

TEST_P(BinaryRop, MatchesItsDefinition) {
  const Rop2Case& c = GetParam();
  EXPECT_EQ(Rop2(c.code, kPen, kDest), c.expected(kPen, kDest));
  // Colours: a red pen over a grey destination.
  EXPECT_EQ(Rop2(c.code, 0x00FF0000, 0x00808080), c.expected(0x00FF0000, 0x00808080));
}

using P = std::uint32_t;
const Rop2Case kRop2s[] = {
    {"Black", 1, [](P, P) { return 0u; }},
    {"NotMergePen", 2, [](P p, P d) { return ~(p | d); }},
    {"MaskNotPen", 3, [](P p, P d) { return ~p & d; }},
    {"NotCopyPen", 4, [](P p, P) { return ~p; }},
    {"MaskPenNot", 5, [](P p, P d) { return p & ~d; }},
    {"Not", 6, [](P, P d) { return ~d; }},
    {"XorPen", 7, [](P p, P d) { return p ^ d; }},
    {"NotMaskPen", 8, [](P p, P d) { return ~(p & d); }},
    {"MaskPen", 9, [](P p, P d) { return p & d; }},
    {"NotXorPen", 10, [](P p, P d) { return ~(p ^ d); }},
    {"Nop", 11, [](P, P d) { return d; }},
    {"MergeNotPen", 12, [](P p, P d) { return ~p | d; }},
    {"CopyPen", 13, [](P p, P) { return p; }},
    {"MergePenNot", 14, [](P p, P d) { return p | ~d; }},
    {"MergePen", 15, [](P p, P d) { return p | d; }},
    {"White", 16, [](P, P) { return 0xFFFFFFFFu; }},
};

INSTANTIATE_TEST_SUITE_P(AllSixteen, BinaryRop, ::testing::ValuesIn(kRop2s),
                         [](const auto& info) { return std::string(info.param.name); });

struct Rop3Case {
  const char* name;
  std::uint32_t rop;
  std::function<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t)> expected;
  bool uses_source;
  bool uses_pattern;
};
void PrintTo(const Rop3Case& c, std::ostream* os) { *os << c.name; }

class TernaryRop : public ::testing::TestWithParam<Rop3Case> {};

TEST_P(TernaryRop, MatchesItsDefinition) {
  const Rop3Case& c = GetParam();
  // Bit triples (P, S, D) run through all eight combinations.
  const std::uint32_t p = 0xF0F0F0F0;
  const std::uint32_t s = 0xCCCCCCCC;
  const std::uint32_t d = 0xAAAAAAAA;
  EXPECT_EQ(Rop3(Rop3Index(c.rop), p, s, d), c.expected(p, s, d));
  EXPECT_EQ(raster_ops::Rop3UsesSource(Rop3Index(c.rop)), c.uses_source);
  EXPECT_EQ(raster_ops::Rop3UsesPattern(Rop3Index(c.rop)), c.uses_pattern);
}

// The named operations with their reverse Polish notation from the documentation.
const Rop3Case kRop3s[] = {
    {"SrcCopy", 0x00CC0020, [](P, P s, P) { return s; }, true, false},
    {"SrcPaint", 0x00EE0086, [](P, P s, P d) { return s | d; }, true, false},
    {"SrcAnd", 0x008800C6, [](P, P s, P d) { return s & d; }, true, false},
    {"SrcInvert", 0x00660046, [](P, P s, P d) { return s ^ d; }, true, false},
    {"SrcErase", 0x00440328, [](P, P s, P d) { return s & ~d; }, true, false},
    {"NotSrcCopy", 0x00330008, [](P, P s, P) { return ~s; }, true, false},
    {"NotSrcErase", 0x001100A6, [](P, P s, P d) { return ~(s | d); }, true, false},
    {"MergeCopy", 0x00C000CA, [](P p, P s, P) { return p & s; }, true, true},
    {"MergePaint", 0x00BB0226, [](P, P s, P d) { return ~s | d; }, true, false},
    {"PatCopy", 0x00F00021, [](P p, P, P) { return p; }, false, true},
    {"PatPaint", 0x00FB0A09, [](P p, P s, P d) { return p | ~s | d; }, true, true},
    {"PatInvert", 0x005A0049, [](P p, P, P d) { return p ^ d; }, false, true},
    {"DstInvert", 0x00550009, [](P, P, P d) { return ~d; }, false, false},
    {"Blackness", 0x00000042, [](P, P, P) { return 0u; }, false, false},
    {"Whiteness", 0x00FF0062, [](P, P, P) { return 0xFFFFFFFFu; }, false, false},
    // DSPDxax: the pattern where the source is set, the destination elsewhere (a chart's
    // monochrome text bitmaps drawn in the brush's colour).
    {"Dspdxax", 0x00E20746, [](P p, P s, P d) { return ((p ^ d) & s) ^ d; }, true, true},
    // PSDPxax: the destination where the source is set, the pattern elsewhere.
    {"Psdpxax", 0x00B8074A, [](P p, P s, P d) { return ((d ^ p) & s) ^ p; }, true, true},
};

INSTANTIATE_TEST_SUITE_P(Named, TernaryRop, ::testing::ValuesIn(kRop3s),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CombineRop2, ChangesOnlyTheOpaquePixelsOfTheLayerAndKeepsTheTargetOpaque) {
  QImage target(3, 1, QImage::Format_RGB32);
  target.fill(qRgb(0x80, 0x80, 0x80));
  QImage layer(2, 1, QImage::Format_ARGB32_Premultiplied);
  layer.setPixel(0, 0, qRgba(0xFF, 0, 0, 0xFF));
  layer.setPixel(1, 0, qRgba(0, 0, 0, 0));
  raster_ops::CombineRop2(target, QPoint(1, 0), layer, 7);  // R2_XORPEN
  EXPECT_EQ(target.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(target.pixel(1, 0), qRgb(0x7F, 0x80, 0x80));
  EXPECT_EQ(target.pixel(2, 0), qRgb(0x80, 0x80, 0x80));
}

TEST(CombineRop2, LeavesOutWhatFallsOutsideTheTarget) {
  QImage target(2, 2, QImage::Format_RGB32);
  target.fill(Qt::white);
  QImage layer(4, 4, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::black);
  raster_ops::CombineRop2(target, QPoint(-1, -1), layer, 6);  // R2_NOT
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(target.pixel(x, y), qRgb(0, 0, 0));
  }
}

TEST(BlitWithRop3, PaintsThePatternWhereTheSourceIsSet) {
  // DSPDxax over white with a black-and-white source and a blue brush: blue where the source
  // is white, the white destination where it is black.
  QImage target(4, 1, QImage::Format_RGB32);
  target.fill(Qt::white);
  QImage source(2, 1, QImage::Format_RGB32);
  source.setPixel(0, 0, qRgb(255, 255, 255));
  source.setPixel(1, 0, qRgb(0, 0, 0));
  raster_ops::Rop3Blit blit;
  blit.covered = QRegion(0, 0, 4, 1);
  blit.rop = 0x00E20746;
  blit.image = &source;
  blit.source_part = source.rect();
  blit.source_to_output = QTransform::fromScale(2, 1);
  blit.pattern = QBrush(QColor(0, 0, 255));
  raster_ops::BlitWithRop3(target, blit);
  EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(1, 0), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(2, 0), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(3, 0), qRgb(255, 255, 255));
}

TEST(PaintWithRop2, XorTwiceRestoresTheTarget) {
  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(qRgb(10, 200, 30));
  const QImage before = target.copy();
  QPainter painter(&target);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 0, 128));
  for (int i = 0; i < 2; ++i) {
    raster_ops::PaintWithRop2(painter, target, QRectF(2, 2, 4, 4), 7,
                              [](QPainter& p) { p.drawRect(2, 2, 4, 4); });
    if (i == 0) {
      EXPECT_EQ(target.pixel(3, 3), qRgb(10 ^ 255, 200, 30 ^ 128));
    }
  }
  painter.end();
  EXPECT_EQ(target, before);
}

}  // namespace
