#include "picture/metafile/text/FontChoice.h"

#include <QFontDatabase>

#include "picture/metafile/text/Charsets.h"
#include "picture/metafile/text/SymbolFont.h"

namespace font_choice {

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
};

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

bool GaspAllowsGrey(const QByteArray& gasp, int ppem) {
  // version (0 or 1), numRanges, then numRanges pairs of rangeMaxPPEM and rangeGaspBehavior in
  // ascending order, all big-endian 16-bit; the first range whose upper bound is at least the
  // size applies. GASP_DOGRAY is bit 1.
  const auto u16 = [&](qsizetype at) {
    return (unsigned(std::uint8_t(gasp[at])) << 8) | std::uint8_t(gasp[at + 1]);
  };
  if (gasp.size() < 4 || u16(0) > 1) return true;
  const unsigned ranges = u16(2);
  if (ranges == 0 || gasp.size() < 4 + 4 * qsizetype(ranges)) return true;
  for (unsigned i = 0; i < ranges; ++i) {
    if (ppem <= int(u16(4 + 4 * i))) return (u16(6 + 4 * i) & 2) != 0;
  }
  return true;  // beyond the last range, which should have been 0xFFFF
}

bool SmoothsText(std::uint8_t quality, bool face_allows_grey) {
  if (quality == gdi::kNonAntialiasedQuality) return false;
  if (quality >= gdi::kAntialiasedQuality && quality <= gdi::kClearTypeNaturalQuality) return true;
  return face_allows_grey;
}

QFont::StyleStrategy TextSmoothing(bool smoothed) {
  if (!smoothed) return QFont::NoAntialias;
  return QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias);
}

namespace {

bool Installed(const char* family) { return QFontDatabase::hasFamily(QString::fromLatin1(family)); }

bool FarEastern(std::uint8_t charset) {
  return charset == gdi::kShiftJisCharset || charset == gdi::kHangulCharset ||
         charset == gdi::kJohabCharset || charset == gdi::kGb2312Charset ||
         charset == gdi::kChineseBig5Charset;
}

}  // namespace

QString FaceFor(const LogicalFont& spec) {
  if (symbol_font::IsSymbolFace(spec.face)) {
    return QString::fromLatin1(Installed(kSymbolStandIn) ? kSymbolStandIn : kUnicodeFace);
  }
  if (FarEastern(spec.char_set) && Installed(kCjkFace)) return QString::fromLatin1(kCjkFace);
  if (spec.char_set == gdi::kArabicCharset) return QString::fromLatin1(kUnicodeFace);
  return SubstituteFace(spec.face, spec.pitch_and_family);
}

QString TextForFace(const LogicalFont& spec, const QString& text) {
  if (symbol_font::IsSymbolFace(spec.face)) {
    return Installed(kSymbolStandIn) ? symbol_font::ToCodes(text) : symbol_font::ToUnicode(text);
  }
  return symbol_font::ToLatin(text);
}

}  // namespace font_choice
