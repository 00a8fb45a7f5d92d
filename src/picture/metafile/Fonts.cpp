#include "picture/metafile/Fonts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Substitute {
  const char* windows;
  const char* debian;
};

// Windows faces, lower case, and their stand-ins.
constexpr Substitute kSubstitutes[] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"ms sans serif", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},
    {"verdana", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},
    {"system", "Liberation Sans"},
    {"univers", "Liberation Sans"},
    {"geneva", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"georgia", "Liberation Serif"},
    {"book antiqua", "Liberation Serif"},
    {"garamond", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"lucida console", "Liberation Mono"},
    {"consolas", "Liberation Mono"},
    {"fixedsys", "Liberation Mono"},
    {"terminal", "Liberation Mono"},
    {"calibri", "Carlito"},
    {"cambria", "Caladea"},
    {"symbol", "Standard Symbols PS"},
};

// Upper halves (0x80 to 0xFF) of the Windows code pages, as Unicode.
constexpr std::array<char16_t, 128> kCp1252 = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
constexpr std::array<char16_t, 128> kCp1250 = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The Symbol face's letters and the signs a formula uses, from 0x20 on; others stay as they
// are.
char16_t SymbolToUnicode(std::uint8_t c) {
  static constexpr char16_t kUpper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι',
                                          u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο', u'Π', u'Θ', u'Ρ',
                                          u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
  static constexpr char16_t kLower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι',
                                          u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο', u'π', u'θ', u'ρ',
                                          u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
  if (c >= 'A' && c <= 'Z') return kUpper[c - 'A'];
  if (c >= 'a' && c <= 'z') return kLower[c - 'a'];
  switch (c) {
    case 0x22:
      return u'∀';
    case 0x24:
      return u'∃';
    case 0x27:
      return u'∋';
    case 0x2A:
      return u'∗';
    case 0x2D:
      return u'−';
    case 0x40:
      return u'≅';
    case 0x5C:
      return u'∴';
    case 0x5E:
      return u'⊥';
    case 0xA2:
      return u'′';
    case 0xA3:
      return u'≤';
    case 0xA5:
      return u'∞';
    case 0xAC:
      return u'←';
    case 0xAD:
      return u'↑';
    case 0xAE:
      return u'→';
    case 0xAF:
      return u'↓';
    case 0xB0:
      return u'°';
    case 0xB1:
      return u'±';
    case 0xB2:
      return u'″';
    case 0xB3:
      return u'≥';
    case 0xB4:
      return u'×';
    case 0xB6:
      return u'∂';
    case 0xB7:
      return u'•';
    case 0xB8:
      return u'÷';
    case 0xB9:
      return u'≠';
    case 0xBA:
      return u'≡';
    case 0xBB:
      return u'≈';
    case 0xBC:
      return u'…';
    case 0xC4:
      return u'⊗';
    case 0xC5:
      return u'⊕';
    case 0xC6:
      return u'∅';
    case 0xC7:
      return u'∩';
    case 0xC8:
      return u'∪';
    case 0xCE:
      return u'∈';
    case 0xCF:
      return u'∉';
    case 0xD1:
      return u'∇';
    case 0xD5:
      return u'∏';
    case 0xD6:
      return u'√';
    case 0xD7:
      return u'⋅';
    case 0xD8:
      return u'¬';
    case 0xD9:
      return u'∧';
    case 0xDA:
      return u'∨';
    case 0xDB:
      return u'⇔';
    case 0xDE:
      return u'⇒';
    case 0xE1:
      return u'〈';
    case 0xE5:
      return u'∑';
    case 0xF1:
      return u'〉';
    case 0xF2:
      return u'∫';
    default:
      return c;
  }
}

constexpr std::uint8_t kSymbolCharset = 2;
constexpr std::uint8_t kEastEuropeCharset = 238;
constexpr std::uint8_t kRussianCharset = 204;

}  // namespace

QString SubstituteFace(const QString& face, std::uint8_t pitch_and_family) {
  const QString key = face.trimmed().toLower();
  for (const Substitute& s : kSubstitutes) {
    if (key == QLatin1String(s.windows)) return QString::fromLatin1(s.debian);
  }
  for (const QString& known :
       {QStringLiteral("liberation sans"), QStringLiteral("liberation serif"),
        QStringLiteral("liberation mono"), QStringLiteral("carlito"), QStringLiteral("caladea"),
        QStringLiteral("dejavu sans")}) {
    if (key == known) return face.trimmed();
  }
  // [MS-WMF] 2.2.2.14 PitchAndFamily: the family in bits 4 to 7, fixed pitch in bit 0.
  const int family = pitch_and_family >> 4;
  if (family == 1) return QStringLiteral("Liberation Serif");  // FF_ROMAN
  if (family == 3 || (pitch_and_family & 3) == 1) return QStringLiteral("Liberation Mono");
  return QStringLiteral("Liberation Sans");
}

QFont MakeFont(const LogicalFont& spec, int em_pixels, double width_pixels) {
  QFont font;
  font.setFamilies({SubstituteFace(spec.face, spec.pitch_and_family)});
  font.setPixelSize(std::max(1, em_pixels));
  // LogFont weights are the 100 to 900 scale Qt uses too; 0 means the default.
  const int weight = spec.weight <= 0 ? 400 : std::clamp(spec.weight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  font.setStrikeOut(spec.strike_out);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  // No fallback to other faces for characters the face lacks: looking for one can load every
  // font on the system, and the GDI draws such characters from the chosen face too.
  font.setStyleStrategy(
      QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferOutline | QFont::NoFontMerging));
  if (width_pixels > 0) {
    const double natural = QFontMetricsF(font).averageCharWidth();
    if (natural > 0) {
      font.setStretch(std::clamp(int(std::lround(100 * width_pixels / natural)), 1, 4000));
    }
  }
  return font;
}

QString DecodeAnsi(const std::uint8_t* bytes, std::size_t count, std::uint8_t char_set) {
  QString text;
  text.reserve(static_cast<qsizetype>(count));
  const std::array<char16_t, 128>* page = &kCp1252;
  if (char_set == kRussianCharset) page = &kCp1251;
  if (char_set == kEastEuropeCharset) page = &kCp1250;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    if (char_set == kSymbolCharset) {
      text.append(QChar(SymbolToUnicode(c)));
    } else if (c < 0x80) {
      text.append(QChar(c));
    } else {
      text.append(QChar((*page)[c - 0x80]));
    }
  }
  return text;
}
