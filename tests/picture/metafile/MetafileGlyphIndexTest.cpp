// Text given as 8-bit glyph indices (EMR_EXTTEXTOUTA and EMR_SMALLTEXTOUT with
// ETO_GLYPH_INDEX) draws the same glyphs as 16-bit ones; text in a path bracket adds its
// glyphs' outlines to the path.
#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>
#include <algorithm>
#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

constexpr std::uint32_t kEtoOpaque = 0x0002;
constexpr std::uint32_t kEtoGlyphIndex = 0x0010;

EmfWriter& SelectArial(EmfWriter& w) {
  std::vector<std::uint8_t> font;
  Put32(font, 2);
  for (int v : {-30, 0, 0, 0, 400}) Put32(font, std::uint32_t(v));
  for (int i = 0; i < 8; ++i) font.push_back(0);
  for (char16_t c : std::u16string(u"Arial")) Put16(font, c);
  font.resize(4 + 92, 0);
  w.AddBytes(82, font);
  w.Add(37, {2});
  return w.Add(25, {0x000000FF});  // a red background for the opaque rectangle
}

// EMR_EXTTEXTOUTW (wide) or EMR_EXTTEXTOUTA at (10, 10) with `options`, an opaque rectangle
// of (2, 2) to (90, 56) and no advances; `units` are 16-bit or 8-bit.
std::vector<std::uint8_t> ExtText(const std::vector<std::uint16_t>& units, bool wide,
                                  std::uint32_t options) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, 1);
  PutFloat(p, 1);
  PutFloat(p, 1);
  Put32(p, 10);
  Put32(p, 10);
  Put32(p, std::uint32_t(units.size()));
  Put32(p, 76);
  Put32(p, options);
  for (int v : {2, 2, 90, 56}) Put32(p, std::uint32_t(v));
  Put32(p, 0);
  for (std::uint16_t u : units) {
    if (wide) {
      Put16(p, u);
    } else {
      p.push_back(std::uint8_t(u));
    }
  }
  return p;
}

// EMR_SMALLTEXTOUT at (10, 10) without a rectangle, 8-bit units.
std::vector<std::uint8_t> SmallText(const std::vector<std::uint16_t>& units,
                                    std::uint32_t options) {
  std::vector<std::uint8_t> p;
  Put32(p, 10);
  Put32(p, 10);
  Put32(p, std::uint32_t(units.size()));
  Put32(p, options | 0x100 | 0x200);  // ETO_NO_RECT, ETO_SMALL_CHARS
  Put32(p, 1);
  PutFloat(p, 1);
  PutFloat(p, 1);
  for (std::uint16_t u : units) p.push_back(std::uint8_t(u));
  return p;
}

std::vector<Colour> Pixels(const EmfWriter& file) {
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  std::vector<Colour> out;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) out.push_back(r.PixelAt(x, y) & 0xFFFFFF);
  }
  return out;
}

TEST(GlyphIndexText, EightBitIndicesDrawTheSameGlyphsAsSixteenBitOnes) {
  // "HI" in the face that stands in for Arial: glyph numbers below 256 in it.
  QFont face(QStringLiteral("Liberation Sans"));
  face.setPixelSize(30);
  const QList<quint32> found = QRawFont::fromFont(face).glyphIndexesForString(QStringLiteral("HI"));
  ASSERT_EQ(found.size(), 2);
  ASSERT_LT(found[0], 256u);
  ASSERT_LT(found[1], 256u);
  const std::vector<std::uint16_t> glyphs = {std::uint16_t(found[0]), std::uint16_t(found[1])};

  EmfWriter wide(96, 64);
  SelectArial(wide).AddBytes(84, ExtText(glyphs, true, kEtoGlyphIndex | kEtoOpaque));
  EmfWriter narrow(96, 64);
  SelectArial(narrow).AddBytes(83, ExtText(glyphs, false, kEtoGlyphIndex | kEtoOpaque));
  const std::vector<Colour> expected = Pixels(wide);
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0u), 0);  // glyphs drawn
  EXPECT_EQ(Pixels(narrow), expected);

  EmfWriter wide_bare(96, 64);
  SelectArial(wide_bare).AddBytes(84, ExtText(glyphs, true, kEtoGlyphIndex));
  EmfWriter small(96, 64);
  SelectArial(small).AddBytes(108, SmallText(glyphs, kEtoGlyphIndex));
  const std::vector<Colour> bare = Pixels(wide_bare);
  ASSERT_NE(std::count(bare.begin(), bare.end(), 0u), 0);
  EXPECT_EQ(Pixels(small), bare);
}

}  // namespace

namespace {

QRect DarkBounds(const EmfWriter& file) {
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  QRect bounds;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) {
      const Colour c = r.PixelAt(x, y);
      const bool dark = (c & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && ((c >> 16) & 0xFF) < 64;
      if (dark) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(TextInAPath, AddsTheGlyphOutlinesToThePath) {
  const std::vector<std::uint16_t> chars = {u'H', u'I'};
  constexpr int kBeginPath = 59;
  constexpr int kEndPath = 60;
  constexpr int kFillPath = 62;
  // Drawn as text, in black on no background.
  EmfWriter drawn(96, 64);
  SelectArial(drawn).Add(18, {1}).AddBytes(84, ExtText(chars, true, 0));
  // The same text's outlines in a path, filled with the black stock brush.
  EmfWriter filled(96, 64);
  SelectArial(filled).Add(37, {std::int32_t(0x80000004)});
  filled.Add(kBeginPath, {}).AddBytes(84, ExtText(chars, true, kEtoOpaque)).Add(kEndPath, {});
  EmfWriter unfilled = filled;
  filled.Add(kFillPath, {0, 0, 0, 0});

  const QRect expected = DarkBounds(drawn);
  ASSERT_FALSE(expected.isEmpty());
  const QRect outlines = DarkBounds(filled);
  EXPECT_NEAR(outlines.left(), expected.left(), 1);
  EXPECT_NEAR(outlines.right(), expected.right(), 1);
  EXPECT_NEAR(outlines.top(), expected.top(), 1);
  EXPECT_NEAR(outlines.bottom(), expected.bottom(), 1);
  // Neither the glyphs nor the opaque rectangle are drawn while the path is recorded.
  EXPECT_TRUE(DarkBounds(unfilled).isEmpty());
}

}  // namespace
