// Played metafiles drawing as the platform's GDI draws them: its default objects, its raster
// operations, its brushes and its text, each through a small file written here.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <array>
#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/device/GdiDevice.h"
#include "picture/metafile/paint/Gradients.h"
#include "picture/metafile/paint/PainterSurface.h"
#include "picture/metafile/records/RecordDib.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

Raster PlayEmfBytes(const std::vector<std::uint8_t>& bytes) {
  return RenderEmf(MemorySource(bytes));
}

Colour Rgb(unsigned r, unsigned g, unsigned b) { return MakeColour(r, g, b); }
Colour At(const Raster& raster, int x, int y) { return raster.PixelAt(x, y) & 0xFFFFFF; }

// EMR_BITBLT without a source: a PatBlt of `rop` over (x, y, w, h).
EmfWriter& PatBlt(EmfWriter& w, int x, int y, int cx, int cy, std::uint32_t rop) {
  return w.Add(76, {0, 0, 0, 0, x, y, cx, cy, int(rop), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

constexpr int kSelectObject = 37;
constexpr int kCreateBrushIndirect = 39;
constexpr int kRectangle = 43;
constexpr int kSetRop2 = 20;
constexpr std::int32_t kStock = std::int32_t(0x80000000);

TEST(DefaultObjects, TheBrushIsWhite) {
  // Black everywhere, then a rectangle with the objects a device context starts with.
  EmfWriter file(20, 20);
  PatBlt(file, 0, 0, 20, 20, 0x00000042);
  file.Add(kRectangle, {2, 2, 12, 12});
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 2, 2), Rgb(0, 0, 0));  // the default pen
  EXPECT_EQ(At(r, 6, 6), Rgb(255, 255, 255));
  EXPECT_EQ(At(r, 15, 15), Rgb(0, 0, 0));
}

struct Rop2Case {
  const char* name;
  int rop2;
  Colour expected;  // a blue brush over light grey (192, 192, 192), worked out by hand
};
void PrintTo(const Rop2Case& c, std::ostream* os) { *os << c.name; }

class Rop2Fill : public ::testing::TestWithParam<Rop2Case> {};

TEST_P(Rop2Fill, CombinesTheBrushWithWhatIsThere) {
  const Rop2Case& c = GetParam();
  EmfWriter file(20, 20);
  file.Add(kSelectObject, {kStock | 1});  // LTGRAY_BRUSH
  PatBlt(file, 0, 0, 20, 20, 0x00F00021);
  file.Add(kCreateBrushIndirect, {1, 0, 0x00FF0000, 0})  // solid blue
      .Add(kSelectObject, {1})
      .Add(kSelectObject, {kStock | 8})  // NULL_PEN
      .Add(kSetRop2, {c.rop2})
      .Add(kRectangle, {2, 2, 12, 12});
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 6, 6), c.expected);
  EXPECT_EQ(At(r, 15, 15), Rgb(192, 192, 192));
}

const Rop2Case kRop2Fills[] = {
    {"Black", 1, Rgb(0, 0, 0)},
    {"NotMergePen", 2, Rgb(63, 63, 0)},
    {"NotCopyPen", 4, Rgb(255, 255, 0)},
    {"Not", 6, Rgb(63, 63, 63)},
    {"XorPen", 7, Rgb(192, 192, 63)},
    {"MaskPen", 9, Rgb(0, 0, 192)},
    {"Nop", 11, Rgb(192, 192, 192)},
    {"CopyPen", 13, Rgb(0, 0, 255)},
    {"MergePenNot", 14, Rgb(63, 63, 255)},
    {"White", 16, Rgb(255, 255, 255)},
};

INSTANTIATE_TEST_SUITE_P(Modes, Rop2Fill, ::testing::ValuesIn(kRop2Fills),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TernaryRop, PatBltWithAnyOperation) {
  // 0x0A0329 (DPna: D & ~P), none of the common few: a blue brush over light grey takes the
  // blue out.
  EmfWriter file(20, 20);
  file.Add(kSelectObject, {kStock | 1});
  PatBlt(file, 0, 0, 20, 20, 0x00F00021);
  file.Add(kCreateBrushIndirect, {1, 0, 0x00FF0000, 0}).Add(kSelectObject, {1});
  PatBlt(file, 2, 2, 5, 5, 0x000A0329);
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 3, 3), Rgb(192, 192, 0));
  EXPECT_EQ(At(r, 7, 7), Rgb(192, 192, 192));
}

// EMR_CREATEMONOBRUSH (or EMR_CREATEDIBPATTERNBRUSHPT) into slot 1: an 8 x 8 1-bit DIB of
// rows alternately all 1 bits and all 0 bits, with `table` as its colour table.
std::vector<std::uint8_t> PatternBrush(std::uint32_t usage,
                                       const std::vector<std::uint32_t>& table) {
  std::vector<std::uint8_t> p;
  const std::uint32_t bmi = 40 + 4 * std::uint32_t(table.size());
  for (std::uint32_t v : {1u, usage, 32u, bmi, 32u + bmi, 32u}) Put32(p, v);
  for (std::uint32_t v : {40u, 8u, 8u}) Put32(p, v);
  Put16(p, 1);
  Put16(p, 1);
  for (std::uint32_t v : {0u, 32u, 0u, 0u, std::uint32_t(table.size()), 0u}) Put32(p, v);
  for (std::uint32_t c : table) Put32(p, c);
  for (int row = 0; row < 8; ++row) Put32(p, row % 2 ? 0x000000FF : 0);
  return p;
}

struct PatternCase {
  const char* name;
  std::uint32_t type;
  std::uint32_t usage;
  std::vector<std::uint32_t> table;
  Colour ones;   // what the 1 bits come out as
  Colour zeros;  // and the 0 bits
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class MonochromeBrush : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MonochromeBrush, TakesItsColoursFromWhereTheGdiDoes) {
  const PatternCase& c = GetParam();
  EmfWriter file(20, 20);
  file.AddBytes(c.type, PatternBrush(c.usage, c.table))
      .Add(kSelectObject, {1})
      .Add(kSelectObject, {kStock | 8})
      .Add(24, {0x000000FF})  // text colour: red
      .Add(25, {0x00FF0000})  // background colour: blue
      .Add(kRectangle, {0, 0, 20, 20});
  const Raster r = PlayEmfBytes(file.Bytes());
  const Colour a = At(r, 5, 4);
  const Colour b = At(r, 5, 5);
  EXPECT_TRUE((a == c.ones && b == c.zeros) || (a == c.zeros && b == c.ones))
      << std::hex << a << " " << b;
}

const PatternCase kPatterns[] = {
    // Text colour for 0 bits, background colour for 1 bits, with or without a table.
    {"MonoBrushWithoutTable", 93, 0, {}, Rgb(0, 0, 255), Rgb(255, 0, 0)},
    {"MonoBrushWithTable", 93, 0, {0x00FFFFFF, 0x00000000}, Rgb(0, 0, 255), Rgb(255, 0, 0)},
    {"DibBrushOfPaletteIndices", 94, 1, {0x00010000}, Rgb(0, 0, 255), Rgb(255, 0, 0)},
    // A DIB brush with colours of its own (RGBQUAD: 0x00RRGGBB) keeps them: green ones, cyan
    // zeros.
    {"DibBrushWithColours", 94, 0, {0x0000FFFF, 0x0000FF00}, Rgb(0, 255, 0), Rgb(0, 255, 255)},
};

INSTANTIATE_TEST_SUITE_P(Emf, MonochromeBrush, ::testing::ValuesIn(kPatterns),
                         [](const auto& info) { return std::string(info.param.name); });

// META_CREATEPATTERNBRUSH ([MS-WMF] 2.3.4.4): a Bitmap16 header, 18 reserved bytes, then the
// rows of a device-dependent bitmap, top first, each padded to 16 bits.
std::vector<std::uint8_t> DdbPatternBrush(int width, int height, int bits_pixel,
                                          const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> p;
  Put16(p, 0);  // type
  Put16(p, std::uint32_t(width));
  Put16(p, std::uint32_t(height));
  Put16(p, std::uint32_t(((width * bits_pixel + 15) >> 4) << 1));
  p.push_back(1);  // planes
  p.push_back(std::uint8_t(bits_pixel));
  Put32(p, 0);  // the bits pointer, meaningless in a file
  p.insert(p.end(), 18, 0);
  p.insert(p.end(), rows.begin(), rows.end());
  return p;
}

// A pattern brush fills a 16 × 16 picture with no pen; red text colour, blue background.
Raster FillWithDdbBrush(const std::vector<std::uint8_t>& brush) {
  WmfWriter file(Box(0, 0, 16, 16), 96);
  file.AddBytes(0x01F9, brush)
      .Add(0x012D, {0})
      .Add(0x02FA, {5, 0, 0, 0, 0})  // PS_NULL
      .Add(0x012D, {1})
      .Add(0x0209, {0x00FF, 0})  // SetTextColor: red
      .Add(0x0201, {0, 0x00FF})  // SetBkColor: blue
      .Add(0x041B, {17, 17, 0, 0});
  return RenderWmf(MemorySource(file.Bytes()));
}

TEST(DdbPatternBrush, MonochromeTakesTheTextAndBackgroundColours) {
  // Rows of 0x0F: four 0 bits then four 1 bits, each row padded to two bytes.
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 8; ++y) rows.insert(rows.end(), {0x0F, 0x00});
  const Raster r = FillWithDdbBrush(DdbPatternBrush(8, 8, 1, rows));
  EXPECT_EQ(At(r, 1, 3), Rgb(255, 0, 0));   // 0 bits: the text colour
  EXPECT_EQ(At(r, 5, 3), Rgb(0, 0, 255));   // 1 bits: the background colour
  EXPECT_EQ(At(r, 9, 11), Rgb(255, 0, 0));  // and the pattern repeats
  EXPECT_EQ(At(r, 13, 11), Rgb(0, 0, 255));
}

TEST(DdbPatternBrush, TwentyFourBitsKeepTheirColours) {
  // Two pixels a row, blue-green-red each: green then yellow, padded to 6 bytes.
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 2; ++y) rows.insert(rows.end(), {0, 255, 0, 0, 255, 255});
  const Raster r = FillWithDdbBrush(DdbPatternBrush(2, 2, 24, rows));
  EXPECT_EQ(At(r, 4, 4), Rgb(0, 255, 0));
  EXPECT_EQ(At(r, 5, 4), Rgb(255, 255, 0));
}

// --- Glyph-index text ----------------------------------------------------------------------

// EMR_EXTCREATEFONTINDIRECTW into slot 2 (a LogFont of `height` in `face`), selected.
EmfWriter& SelectFont(EmfWriter& w, const std::u16string& face, int height) {
  std::vector<std::uint8_t> font;
  Put32(font, 2);
  for (int v : {height, 0, 0, 0, 400}) Put32(font, std::uint32_t(v));
  for (int i = 0; i < 8; ++i) font.push_back(0);
  for (char16_t c : face) Put16(font, c);
  font.resize(4 + 92, 0);
  return w.AddBytes(82, font).Add(kSelectObject, {2});
}

// EMR_EXTTEXTOUTW at (x, y) with `options` and the opaque rectangle `rect`.
EmfWriter& TextW(EmfWriter& w, int x, int y, const std::u16string& text, std::uint32_t options,
                 QRect rect) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, 1);
  PutFloat(p, 1);
  PutFloat(p, 1);
  Put32(p, std::uint32_t(x));
  Put32(p, std::uint32_t(y));
  Put32(p, std::uint32_t(text.size()));
  Put32(p, 76);  // the string, after the fixed part
  Put32(p, options);
  for (int v : {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1})
    Put32(p, std::uint32_t(v));
  Put32(p, 0);  // no advances
  for (char16_t c : text) Put16(p, c);
  return w.AddBytes(84, p);
}

QRect DarkBounds(const Raster& r) {
  QRect bounds;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) {
      const Colour c = r.PixelAt(x, y);
      const int grey = qGray(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
      if (grey < 64) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(GlyphIndexText, DrawsTheGlyphsOfTheFaceAndItsOpaqueRectangle) {
  // The glyph numbers of "HI" in the face that stands in for Arial, found through Qt's own
  // character map.
  QFont face(QStringLiteral("Liberation Sans"));
  face.setPixelSize(30);
  const QList<quint32> indices =
      QRawFont::fromFont(face).glyphIndexesForString(QStringLiteral("HI"));
  ASSERT_EQ(indices.size(), 2);
  const std::u16string glyphs = {char16_t(indices[0]), char16_t(indices[1])};

  EmfWriter by_character(96, 64);
  SelectFont(by_character, u"Arial", -30);
  by_character.Add(25, {0x000000FF});  // red background
  TextW(by_character, 10, 10, u"HI", 0x0002, QRect(QPoint(2, 2), QPoint(89, 55)));
  EmfWriter by_glyph(96, 64);
  SelectFont(by_glyph, u"Arial", -30);
  by_glyph.Add(25, {0x000000FF});  // red background
  TextW(by_glyph, 10, 10, glyphs, 0x0010 | 0x0002, QRect(QPoint(2, 2), QPoint(89, 55)));

  const QRect expected = DarkBounds(PlayEmfBytes(by_character.Bytes()));
  const Raster r = PlayEmfBytes(by_glyph.Bytes());
  ASSERT_FALSE(expected.isEmpty());
  // The same glyphs in the same place; the second may sit a pixel off, the characters'
  // advances being fractional and the glyphs' origins whole pixels.
  const QRect drawn = DarkBounds(r);
  EXPECT_NEAR(drawn.left(), expected.left(), 1);
  EXPECT_NEAR(drawn.right(), expected.right(), 1);
  EXPECT_EQ(drawn.top(), expected.top());
  EXPECT_EQ(drawn.bottom(), expected.bottom());
  EXPECT_EQ(At(r, 3, 3), Rgb(255, 0, 0));
  EXPECT_EQ(At(r, 1, 1), Rgb(255, 255, 255));
}

// --- Small text ----------------------------------------------------------------------------

// EMR_SMALLTEXTOUT at (x, y), 8-bit characters when `small`, without a rectangle.
EmfWriter& SmallText(EmfWriter& w, int x, int y, const std::string& text, bool small) {
  std::vector<std::uint8_t> p;
  Put32(p, std::uint32_t(x));
  Put32(p, std::uint32_t(y));
  Put32(p, std::uint32_t(text.size()));
  Put32(p, small ? 0x300 : 0x100);  // ETO_NO_RECT, and ETO_SMALL_CHARS
  Put32(p, 1);
  PutFloat(p, 1);
  PutFloat(p, 1);
  for (char c : text) {
    if (small) {
      p.push_back(std::uint8_t(c));
    } else {
      Put16(p, std::uint8_t(c));
    }
  }
  return w.AddBytes(108, p);
}

TEST(SmallTextOut, DrawsLikeExtTextOut) {
  EmfWriter reference(96, 64);
  SelectFont(reference, u"Arial", -30);
  TextW(reference, 10, 10, u"HI", 0, QRect());
  const QRect expected = DarkBounds(PlayEmfBytes(reference.Bytes()));
  ASSERT_FALSE(expected.isEmpty());
  for (bool small : {true, false}) {
    EmfWriter file(96, 64);
    SelectFont(file, u"Arial", -30);
    SmallText(file, 10, 10, "HI", small);
    EXPECT_EQ(DarkBounds(PlayEmfBytes(file.Bytes())), expected) << small;
  }
}

// --- Brush origin --------------------------------------------------------------------------

TEST(BrushOrigin, MovesTheHatch) {
  auto columns = [](int origin) {
    EmfWriter file(24, 8);
    file.Add(13, {origin, 0})                     // EMR_SETBRUSHORGEX
        .Add(kCreateBrushIndirect, {1, 2, 0, 1})  // black HS_VERTICAL
        .Add(kSelectObject, {1})
        .Add(kSelectObject, {kStock | 8})
        .Add(kRectangle, {0, 0, 25, 9});
    const Raster r = PlayEmfBytes(file.Bytes());
    std::vector<int> dark;
    for (int x = 0; x < 24; ++x) {
      if (At(r, x, 3) == Rgb(0, 0, 0)) dark.push_back(x);
    }
    return dark;
  };
  const std::vector<int> unmoved = columns(0);
  ASSERT_EQ(unmoved.size(), 3u);
  const std::vector<int> moved = columns(3);
  ASSERT_EQ(moved.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((moved[i] - unmoved[i] + 8) % 8, 3) << i;
}

// --- Pens with hatched and pattern brushes ----------------------------------------------------

// EMR_EXTCREATEPEN into slot 1: a geometric pen 16 units wide with flat ends, painted with a
// brush of `brush_style`, `colour` (or DIB usage) and `hatch`, and the DIB `dib` (a
// BITMAPINFOHEADER and its bits) when there is one.
std::vector<std::uint8_t> BrushPen(std::uint32_t brush_style, std::uint32_t colour,
                                   std::uint32_t hatch, const std::vector<std::uint8_t>& dib = {}) {
  std::vector<std::uint8_t> p;
  const std::uint32_t bits = dib.empty() ? 0 : std::uint32_t(dib.size()) - 40;
  const std::uint32_t at = dib.empty() ? 0 : 52;
  for (std::uint32_t v : {1u, at, dib.empty() ? 0u : 40u, at ? at + 40 : 0u, bits}) Put32(p, v);
  for (std::uint32_t v : {0x10200u, 16u, brush_style, colour, hatch, 0u}) Put32(p, v);
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

Raster StrokeDownTheMiddle(const std::vector<std::uint8_t>& pen, int bk_mode) {
  EmfWriter file(24, 24);
  file.AddBytes(95, pen)
      .Add(kSelectObject, {1})
      .Add(18, {bk_mode})   // EMR_SETBKMODE
      .Add(25, {0x00FF00})  // background colour: green
      .Add(27, {12, -4})    // MoveToEx
      .Add(54, {12, 28});   // LineTo
  return PlayEmfBytes(file.Bytes());
}

TEST(BrushPen, PaintsItsStrokeWithTheHatch) {
  // HS_HORIZONTAL in black: every eighth row of the 16-pixel stroke from x = 4 to 19, the rest
  // left as it was under a transparent background and green under an opaque one.
  const Raster clear = StrokeDownTheMiddle(BrushPen(gdi::kBsHatched, 0, 0), 1);
  for (int y : {3, 11, 19}) {
    EXPECT_EQ(At(clear, 4, y), Rgb(0, 0, 0)) << y;
    EXPECT_EQ(At(clear, 19, y), Rgb(0, 0, 0)) << y;
    EXPECT_EQ(At(clear, 12, y + 1), Rgb(255, 255, 255)) << y;
  }
  EXPECT_EQ(At(clear, 2, 3), Rgb(255, 255, 255));
  const Raster opaque = StrokeDownTheMiddle(BrushPen(gdi::kBsHatched, 0, 0), 2);
  EXPECT_EQ(At(opaque, 12, 3), Rgb(0, 0, 0));
  EXPECT_EQ(At(opaque, 12, 5), Rgb(0, 255, 0));
}

TEST(BrushPen, PaintsItsStrokeWithThePattern) {
  // A 2 x 2 DIB of a red and a blue column, repeated across the stroke from the brush origin.
  std::vector<std::uint8_t> dib;
  for (std::uint32_t v : {40u, 2u, 2u}) Put32(dib, v);
  Put16(dib, 1);
  Put16(dib, 32);
  for (std::uint32_t v : {0u, 16u, 0u, 0u, 0u, 0u}) Put32(dib, v);
  for (int row = 0; row < 2; ++row) {
    Put32(dib, 0x00FF0000);  // red
    Put32(dib, 0x000000FF);  // blue
  }
  const Raster r = StrokeDownTheMiddle(BrushPen(gdi::kBsDibPatternPt, 0, 0, dib), 1);
  EXPECT_EQ(At(r, 4, 7), Rgb(255, 0, 0));
  EXPECT_EQ(At(r, 5, 7), Rgb(0, 0, 255));
  EXPECT_EQ(At(r, 18, 20), Rgb(255, 0, 0));
  EXPECT_EQ(At(r, 2, 7), Rgb(255, 255, 255));
}

// --- TransparentBlt and AlphaBlend ------------------------------------------------------------

QImage BlitOnto(QRgb background, const QImage& image, const BitmapBlit& settings) {
  QImage target(4, 1, QImage::Format_RGB32);
  target.fill(background);
  {
    PainterSurface surface(target);
    GdiDevice out(surface, target.rect(), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
    BitmapBlit spec = settings;
    spec.image = std::make_shared<const QImage>(image);
    spec.source = image.rect();
    spec.dest = QRect(0, 0, 4, 1);
    out.DrawBitmap(spec);
  }
  return target;
}

TEST(BlendedBitmap, TransparentColourLeavesTheDestination) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  BitmapBlit spec;
  spec.transparent = Rgb(255, 255, 255);
  const QImage r = BlitOnto(qRgb(0, 0, 255), image, spec);
  EXPECT_EQ(r.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(r.pixel(3, 0), qRgb(0, 0, 255));
}

TEST(BlendedBitmap, ConstantAndPerPixelAlphaBlendOverTheDestination) {
  QImage black(1, 1, QImage::Format_RGB32);
  black.fill(Qt::black);
  BitmapBlit half;
  half.constant_alpha = 128;
  const QRgb mixed = BlitOnto(qRgb(255, 255, 255), black, half).pixel(0, 0);
  EXPECT_NEAR(qRed(mixed), 127, 1);
  // A premultiplied source: alpha 0 leaves the destination, alpha 255 covers it.
  QImage own(2, 1, QImage::Format_ARGB32_Premultiplied);
  own.setPixel(0, 0, qRgba(0, 0, 0, 0));
  own.setPixel(1, 0, qRgba(0, 255, 0, 255));
  BitmapBlit per_pixel;
  per_pixel.constant_alpha = 255;
  per_pixel.source_alpha = true;
  const QImage r = BlitOnto(qRgb(255, 0, 0), own, per_pixel);
  EXPECT_EQ(r.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(r.pixel(3, 0), qRgb(0, 255, 0));
}

TEST(BlendedBitmap, DibAlphaComesFromTheFourthByte) {
  // A 2 x 1 top-down 32-bit DIB: an opaque grey pixel and a transparent one.
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {40u, 2u, std::uint32_t(-1)}) Put32(header, v);
  Put16(header, 1);
  Put16(header, 32);
  for (int i = 0; i < 6; ++i) Put32(header, 0);
  const std::vector<std::uint8_t> bits = {0x40, 0x40, 0x40, 0xFF, 0x00, 0x00, 0x00, 0x00};
  QImage rgb(2, 1, QImage::Format_RGB32);
  rgb.setPixel(0, 0, qRgb(0x40, 0x40, 0x40));
  rgb.setPixel(1, 0, qRgb(0, 0, 0));
  const QImage out = record_dib::WithAlpha(rgb, QPoint(0, 0), Bytes(header.data(), header.size()),
                                           Bytes(bits.data(), bits.size()));
  EXPECT_EQ(out.pixel(0, 0), qRgba(0x40, 0x40, 0x40, 0xFF));
  EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
}

TEST(BlendedBitmap, DibAlphaOfAPartOfABottomUpDib) {
  // A 3 x 2 bottom-up 32-bit DIB, whose first row in the file is the picture's bottom row;
  // only its top row's last two pixels were decoded.
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {40u, 3u, 2u}) Put32(header, v);
  Put16(header, 1);
  Put16(header, 32);
  for (int i = 0; i < 6; ++i) Put32(header, 0);
  const std::vector<std::uint8_t> bits = {
      0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33,   // bottom row
      0, 0, 0, 0x44, 0, 0, 0, 0x55, 0, 0, 0, 0x66};  // top row
  QImage part(2, 1, QImage::Format_RGB32);
  part.fill(qRgb(0, 0, 0));
  const QImage out = record_dib::WithAlpha(part, QPoint(1, 0), Bytes(header.data(), header.size()),
                                           Bytes(bits.data(), bits.size()));
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0x55);
  EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0x66);
}

// --- AngleArc and PolyDraw ------------------------------------------------------------------

TEST(AngleArc, DrawsALineToItsStartAndTheArcCounterclockwise) {
  EmfWriter file(40, 40);
  std::vector<std::uint8_t> arc;
  for (int v : {20, 20, 10}) Put32(arc, std::uint32_t(v));
  PutFloat(arc, 0);
  PutFloat(arc, 180);
  file.Add(27, {0, 20}).AddBytes(41, arc);  // MoveToEx, AngleArc
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 5, 20), Rgb(0, 0, 0));         // the line from the current position
  EXPECT_EQ(At(r, 20, 10), Rgb(0, 0, 0));        // the top of the circle
  EXPECT_EQ(At(r, 20, 30), Rgb(255, 255, 255));  // not its bottom
}

TEST(PolyDraw, MovesDrawsAndClosesFigures) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, 3);
  for (int v : {2, 2, 12, 2, 12, 12}) Put32(p, std::uint32_t(v));
  for (std::uint8_t t : {0x06, 0x02, 0x03}) p.push_back(t);  // MOVETO, LINETO, LINETO|CLOSE
  EmfWriter file(20, 20);
  file.AddBytes(56, p);
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 7, 2), Rgb(0, 0, 0));
  EXPECT_EQ(At(r, 12, 7), Rgb(0, 0, 0));
  EXPECT_EQ(At(r, 7, 7), Rgb(0, 0, 0));  // the closing line back to (2, 2)
  EXPECT_EQ(At(r, 3, 10), Rgb(255, 255, 255));
}

// --- Gradients -----------------------------------------------------------------------------

TEST(GradientFill, TriangleMixesItsCornersColours) {
  const std::array<QPointF, 3> corners = {QPointF(0, 0), QPointF(30, 0), QPointF(0, 30)};
  const std::array<GradientVertex, 3> colours = {GradientVertex{{0, 0}, 0xFF00, 0, 0},
                                                 GradientVertex{{30, 0}, 0, 0xFF00, 0},
                                                 GradientVertex{{0, 30}, 0, 0, 0xFF00}};
  EXPECT_EQ(gradients::TriangleColour(QPointF(0, 0), corners, colours), qRgb(255, 0, 0));
  EXPECT_EQ(gradients::TriangleColour(QPointF(30, 0), corners, colours), qRgb(0, 255, 0));
  EXPECT_EQ(gradients::TriangleColour(QPointF(15, 15), corners, colours), qRgb(0, 128, 128));
  EXPECT_EQ(gradients::TriangleColour(QPointF(10, 10), corners, colours), qRgb(85, 85, 85));
  EXPECT_FALSE(gradients::TriangleColour(QPointF(20, 20), corners, colours).has_value());
}

// EMR_GRADIENTFILL of `mode` with the vertices (x, y, red, green, blue) and shapes given.
std::vector<std::uint8_t> GradientFile(std::uint32_t mode,
                                       const std::vector<std::array<int, 5>>& vertices,
                                       const std::vector<std::uint32_t>& indices) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  const std::size_t per = mode == 2 ? 3 : 2;
  for (std::uint32_t v :
       {std::uint32_t(vertices.size()), std::uint32_t(indices.size() / per), mode})
    Put32(p, v);
  for (const auto& v : vertices) {
    Put32(p, std::uint32_t(v[0]));
    Put32(p, std::uint32_t(v[1]));
    for (int c = 2; c < 5; ++c) Put16(p, std::uint32_t(v[c]) << 8);
    Put16(p, 0);
  }
  for (std::uint32_t i : indices) Put32(p, i);
  EmfWriter file(40, 40);
  file.AddBytes(118, p);
  return file.Bytes();
}

TEST(GradientFill, RectangleRunsFromOneCornersColourToTheOthers) {
  const Raster across =
      PlayEmfBytes(GradientFile(0, {{0, 0, 255, 0, 0}, {40, 20, 0, 0, 255}}, {0, 1}));
  EXPECT_GT(At(across, 0, 5) & 0xFF, 240u);           // red on the left
  EXPECT_GT((At(across, 39, 5) >> 16) & 0xFF, 240u);  // blue on the right
  EXPECT_EQ(At(across, 5, 25), Rgb(255, 255, 255));   // nothing below the rectangle
  const Raster down =
      PlayEmfBytes(GradientFile(1, {{0, 0, 255, 0, 0}, {40, 20, 0, 0, 255}}, {0, 1}));
  EXPECT_EQ(At(down, 0, 1), At(down, 39, 1));  // the same along a row
  EXPECT_GT((At(down, 5, 19) >> 16) & 0xFF, 200u);
}

TEST(GradientFill, TriangleIsShadedAndIndicesOutOfRangeAreLeftOut) {
  const Raster r = PlayEmfBytes(
      GradientFile(2, {{0, 0, 0, 0, 0}, {40, 0, 0, 0, 0}, {0, 40, 0, 0, 0}}, {0, 1, 2, 0, 1, 7}));
  EXPECT_EQ(At(r, 5, 5), Rgb(0, 0, 0));
  EXPECT_EQ(At(r, 35, 35), Rgb(255, 255, 255));
}

}  // namespace
