// Text bytes decoded by their font's character set, the Symbol face's codes, and the face and
// smoothing each font is drawn with. Known answers from the code page charts of each set.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "picture/metafile/device/GdiDevice.h"
#include "picture/metafile/paint/PainterSurface.h"
#include "picture/metafile/text/Charsets.h"
#include "picture/metafile/text/FontChoice.h"
#include "picture/metafile/text/Fonts.h"
#include "picture/metafile/text/SymbolFont.h"

namespace {

struct CharsetCase {
  const char* name;
  std::uint8_t charset;
  std::vector<std::uint8_t> bytes;
  std::u16string expected;
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class CharsetDecoding : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetDecoding, GivesTheCharactersOfItsCodePage) {
  const CharsetCase& c = GetParam();
  EXPECT_EQ(charsets::Decode(c.bytes.data(), c.bytes.size(), c.charset).text,
            QString::fromStdU16String(c.expected));
}

const CharsetCase kCharsets[] = {
    {"Western", 0, {'A', 0x80, 0xE9}, u"A€é"},
    {"DefaultIsWestern", 1, {0x93, 0x94}, u"“”"},
    {"SymbolKeepsItsCodes", 2, {0x61, 0xB4}, u"\uF061\uF0B4"},
    {"ShiftJis", 128, {'A', 0x93, 0xFA, 0x96, 0x7B}, u"A日本"},
    {"ShiftJisHalfWidthKatakana", 128, {0xB1}, u"ｱ"},
    {"Hangul", 129, {0xC7, 0xD1, 0xB1, 0xDB}, u"한글"},
    {"Gb2312", 134, {0xD6, 0xD0, 0xCE, 0xC4}, u"中文"},
    {"Big5", 136, {0xA4, 0xA4, 0xA4, 0xE5}, u"中文"},
    {"Greek", 161, {0xE1, 0xC4}, u"αΔ"},
    {"Turkish", 162, {0xFD, 0xF0, 0xDE}, u"ığŞ"},
    {"Vietnamese", 163, {0xC3, 0xD5}, u"ĂƠ"},
    {"Hebrew", 177, {0xE0, 0xF9}, u"אש"},
    {"Arabic", 178, {0xC7, 0xE1}, u"ال"},
    {"Baltic", 186, {0xE0, 0xD8}, u"ąŲ"},
    {"Russian", 204, {0xC0, 0xFF}, u"Ая"},
    {"Thai", 222, {0xA1, 0xC1}, u"กม"},
    {"EastEurope", 238, {0xB9, 0x8A}, u"ąŠ"},
    // A lead byte at the end has no second byte: a replacement, not a read past the end.
    {"LeadByteAtTheEnd", 128, {'A', 0x93}, u"A\uFFFD"},
};

INSTANTIATE_TEST_SUITE_P(WindowsCodePages, CharsetDecoding, ::testing::ValuesIn(kCharsets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetDecoding, TwoByteCharactersTakeTheAdvancesOfBothBytes) {
  const std::vector<std::uint8_t> bytes = {'A', 0x93, 0xFA, 'B'};
  const charsets::Decoded decoded = charsets::Decode(bytes.data(), bytes.size(), 128);
  EXPECT_EQ(charsets::AdvancesPerUnit(decoded, {10, 7, 8, 9}, false),
            (std::vector<std::int32_t>{10, 15, 9}));
  // With ETO_PDY the advances come in x, y pairs.
  EXPECT_EQ(charsets::AdvancesPerUnit(decoded, {10, 1, 7, 2, 8, 3, 9, 4}, true),
            (std::vector<std::int32_t>{10, 1, 15, 5, 9, 4}));
}

// --- The Symbol face -----------------------------------------------------------------------

struct SymbolCase {
  std::uint8_t byte;
  char16_t shown;
};

TEST(SymbolFace, ShowsGreekLettersAndMathematicalSigns) {
  // From the Symbol face's character chart.
  const SymbolCase cases[] = {
      {0x61, u'α'}, {0x44, u'Δ'}, {0x72, u'ρ'}, {0x57, u'Ω'}, {0x2D, u'−'},
      {0xD6, u'√'}, {0xE5, u'∑'}, {0xB4, u'×'}, {0xB9, u'≠'}, {0xA5, u'∞'},
      {0xF2, u'∫'}, {0x22, u'∀'}, {0x6A, u'ϕ'}, {0x31, u'1'}, {0x28, u'('},
  };
  for (const SymbolCase& c : cases) {
    EXPECT_EQ(symbol_font::ToUnicode(c.byte), c.shown) << int(c.byte);
    if (c.shown >= 0x100) {
      EXPECT_EQ(symbol_font::ToByte(c.shown), c.byte) << int(c.byte);
    }
    EXPECT_EQ(symbol_font::ToByte(charsets::FromSymbolByte(c.byte)), c.byte);
  }
}

TEST(SymbolFace, EveryCodeComesBackFromItsCharacter) {
  // A character below 256 is itself a byte code (the face is addressed by byte, so × at
  // U+00D7 is the code 0xD7); the others lead back to their code, but for the sans serif
  // forms of ®, © and ™, which share the serif forms' characters.
  for (int b = 0x20; b <= 0xFE; ++b) {
    if (b >= 0xE2 && b <= 0xE4) continue;
    const char16_t shown = symbol_font::ToUnicode(std::uint8_t(b));
    if (shown < 0x100) {
      EXPECT_EQ(symbol_font::ToByte(shown), shown) << b;
    } else {
      EXPECT_EQ(symbol_font::ToByte(shown), b) << b;
    }
  }
}

TEST(SymbolFace, IsNamedSymbolAlone) {
  EXPECT_TRUE(symbol_font::IsSymbolFace(QStringLiteral("Symbol")));
  EXPECT_TRUE(symbol_font::IsSymbolFace(QStringLiteral(" SYMBOL ")));
  EXPECT_FALSE(symbol_font::IsSymbolFace(QStringLiteral("Wingdings 2")));
  EXPECT_FALSE(symbol_font::IsSymbolFace(QStringLiteral("MT Extra")));
}

LogicalFont Face(const char* face, std::uint8_t charset) {
  LogicalFont spec;
  spec.face = QString::fromLatin1(face);
  spec.char_set = charset;
  spec.height = -20;
  return spec;
}

// Draws `chars` from `at` in `spec`, selected from slot 1.
void TextIn(GdiDevice& out, const LogicalFont& spec, QPoint at, const QString& chars) {
  out.CreateFont(1, spec);
  out.SelectObject(1);
  TextRun text;
  text.reference = at;
  text.text = chars;
  out.TextOut(text);
}

TEST(SymbolFace, ItsCodesAreMappedOnlyForTheSymbolFace) {
  const QString text = QString::fromStdU16String(u"\uF061\uF0B4");
  const QString symbol = font_choice::TextForFace(Face("Symbol", 2), text);
  EXPECT_TRUE(symbol == QStringLiteral("a\u00B4") || symbol == QString::fromStdU16String(u"α×"))
      << symbol.toStdString();
  // Wingdings 2 has no stand-in: its bytes show as the letters they are in ANSI.
  EXPECT_EQ(font_choice::TextForFace(Face("Wingdings 2", 2), text), QStringLiteral("a\u00B4"));
  EXPECT_EQ(font_choice::TextForFace(Face("Wingdings 2", 2), QString(QChar(0xF080))),
            QStringLiteral("€"));
  EXPECT_EQ(font_choice::TextForFace(Face("Arial", 0), QStringLiteral("a\u00B4")),
            QStringLiteral("a\u00B4"));
}

TEST(FontChoice, FacesComeFromTheDeclaredPackages) {
  EXPECT_EQ(font_choice::FaceFor(Face("Symbol", 2)),
            QString::fromLatin1(font_choice::kSymbolStandIn));
  EXPECT_EQ(font_choice::FaceFor(Face("MS Mincho", 128)),
            QString::fromLatin1(font_choice::kCjkFace));
  EXPECT_EQ(font_choice::FaceFor(Face("Batang", 129)), QString::fromLatin1(font_choice::kCjkFace));
  EXPECT_EQ(font_choice::FaceFor(Face("Arial", 0)), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(font_choice::FaceFor(Face("Traditional Arabic", 178)),
            QString::fromLatin1(font_choice::kUnicodeFace));
  // And the font made for them is that face (its foundry may follow), not a fallback.
  auto family = [](const LogicalFont& spec) {
    return QFontInfo(MakeFont(spec, 20, 0)).family().toStdString();
  };
  EXPECT_EQ(family(Face("Symbol", 2)).rfind(font_choice::kSymbolStandIn, 0), 0u);
  EXPECT_EQ(family(Face("MS Mincho", 128)).rfind(font_choice::kCjkFace, 0), 0u);
  EXPECT_EQ(family(Face("Arabic Transparent", 178)).rfind(font_choice::kUnicodeFace, 0), 0u);
}

// Every code of the Symbol face draws a glyph, through the player's own text output.
TEST(SymbolFace, EveryCharacterIsDrawn) {
  for (int b = 0x21; b <= 0xFE; ++b) {
    if (b >= 0x7F && b <= 0x9F) continue;  // no characters there
    if (b == 0xF0) continue;
    QImage target(64, 64, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
      PainterSurface surface(target);
      GdiDevice out(surface, target.rect(), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
      LogicalFont spec = Face("Symbol", 2);
      spec.height = -40;
      TextIn(out, spec, QPoint(8, 8), QString(QChar(charsets::FromSymbolByte(std::uint8_t(b)))));
    }
    bool drawn = false;
    for (int y = 0; y < 64 && !drawn; ++y) {
      for (int x = 0; x < 64 && !drawn; ++x) drawn = qGray(target.pixel(x, y)) < 128;
    }
    EXPECT_TRUE(drawn) << std::hex << b;
  }
}

// --- Smoothing -----------------------------------------------------------------------------

int GreyPixelsOfText(std::uint8_t quality, int em = 40) {
  QImage target(160, 64, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    PainterSurface surface(target);
    GdiDevice out(surface, target.rect(), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
    LogicalFont spec = Face("Arial", 0);
    spec.height = -em;
    spec.quality = quality;
    TextIn(out, spec, QPoint(4, 4), QStringLiteral("Sog"));
    out.Ellipse(QRect(QPoint(120, 10), QPoint(150, 50)));  // black pen, white brush
  }
  int grey = 0;
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      const int g = qGray(target.pixel(x, y));
      if (g > 8 && g < 247) ++grey;
      // The ellipse stays aliased.
      if (x >= 116) {
        EXPECT_TRUE(g == 0 || g == 255) << x << "," << y;
      }
    }
  }
  return grey;
}

// lfWidth is measured against the face's average character width in whole pixels, as
// TEXTMETRIC's tmAveCharWidth reports it: asking for that width leaves the glyphs as they are,
// and asking for half of it halves them, at ems where the unrounded average is well off a
// whole pixel.
TEST(FontWidth, IsAgainstTheAverageInWholePixels) {
  // Smoothed, so that the advances are the outlines' own and not rounded to whole pixels.
  LogicalFont spec = Face("Arial", 0);
  spec.quality = gdi::kAntialiasedQuality;
  for (const int em : {13, 20, 27, 41}) {
    SCOPED_TRACE(em);
    const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const QFont own = MakeFont(spec, em, 0);
    const double reported = std::round(QFontMetricsF(own).averageCharWidth());
    ASSERT_GT(reported, 0);
    const double natural = QFontMetricsF(own).horizontalAdvance(sample);
    EXPECT_NEAR(QFontMetricsF(MakeFont(spec, em, reported)).horizontalAdvance(sample), natural,
                natural * 0.005);
    EXPECT_NEAR(QFontMetricsF(MakeFont(spec, em, reported / 2)).horizontalAdvance(sample),
                natural / 2, natural * 0.02);
  }
}

// Liberation Sans, Arial's stand-in, asks in its 'gasp' table for grey at up to 8 pixels an
// em and from 18 on, and for sharp hinted glyphs between: the system's smoothing follows that
// unless the font asks for smoothing or for none.
// A face stretched some thousand pixels wide: glyph images that size are more than FreeType
// rasterises, so the text is filled as outlines, in the text colour, without crashing.
TEST(FontWidth, FarStretchedTextIsDrawn) {
  QImage target(2400, 80, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    PainterSurface surface(target);
    GdiDevice out(surface, target.rect(), QSizeF(96 / 25.4, 96 / 25.4), QTransform());
    for (const char* face : {"Times New Roman", "Arial"}) {
      LogicalFont spec = Face(face, 0);
      spec.height = -53;
      spec.width = 1200;
      TextIn(out, spec, QPoint(0, 4), QStringLiteral("PQRSTUVWXYZ"));
    }
  }
  int dark = 0;
  for (int x = 0; x < target.width(); x += 3) {
    for (int y = 0; y < target.height(); ++y) dark += qGray(target.pixel(x, y)) < 128;
  }
  EXPECT_GT(dark, 1000);
}

TEST(TextSmoothing, FollowsTheFaceUnlessTheFontAsks) {
  EXPECT_GT(GreyPixelsOfText(0), 20);    // DEFAULT_QUALITY
  EXPECT_GT(GreyPixelsOfText(1, 7), 5);  // DRAFT_QUALITY
  EXPECT_EQ(GreyPixelsOfText(0, 13), 0);
  EXPECT_EQ(GreyPixelsOfText(2, 17), 0);  // PROOF_QUALITY
  EXPECT_GT(GreyPixelsOfText(4), 20);     // ANTIALIASED_QUALITY
  EXPECT_GT(GreyPixelsOfText(4, 13), 5);
  EXPECT_EQ(GreyPixelsOfText(gdi::kNonAntialiasedQuality), 0);
}

TEST(TextSmoothing, ReadsTheGaspRanges) {
  const auto table = [](std::initializer_list<std::pair<int, int>> ranges, int version = 1) {
    QByteArray bytes;
    const auto u16 = [&](int v) {
      bytes.append(char(v >> 8));
      bytes.append(char(v & 0xFF));
    };
    u16(version);
    u16(int(ranges.size()));
    for (const auto& [max_ppem, behaviour] : ranges) {
      u16(max_ppem);
      u16(behaviour);
    }
    return bytes;
  };
  const QByteArray liberation = table({{8, 2}, {17, 1}, {0xFFFF, 3}});
  struct Case {
    QByteArray gasp;
    int ppem;
    bool grey;
  };
  const Case cases[] = {
      {liberation, 1, true},
      {liberation, 8, true},
      {liberation, 9, false},
      {liberation, 17, false},
      {liberation, 18, true},
      {liberation, 4000, true},
      {table({{12, 0}}), 20, true},                      // past the last range
      {QByteArray(), 12, true},                          // no table
      {table({{8, 2}, {0xFFFF, 1}}, 2), 12, true},       // an unknown version
      {table({{8, 2}, {0xFFFF, 1}}).left(9), 12, true},  // cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font_choice::GaspAllowsGrey(c.gasp, c.ppem), c.grey)
        << c.gasp.toHex().constData() << " at " << c.ppem;
  }
}

}  // namespace
