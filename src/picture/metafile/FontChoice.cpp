#include "picture/metafile/FontChoice.h"

#include <QFontDatabase>

#include "picture/metafile/Charsets.h"
#include "picture/metafile/Fonts.h"
#include "picture/metafile/SymbolFont.h"

QFont::StyleStrategy TextSmoothing(std::uint8_t quality) {
  if (quality == kNonAntialiasedQuality) return QFont::NoAntialias;
  return QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias);
}

namespace {

bool Installed(const char* family) { return QFontDatabase::hasFamily(QString::fromLatin1(family)); }

bool FarEastern(std::uint8_t charset) {
  return charset == charsets::kShiftJis || charset == charsets::kHangul ||
         charset == charsets::kJohab || charset == charsets::kGb2312 ||
         charset == charsets::kChineseBig5;
}

}  // namespace

QString FaceFor(const LogicalFont& spec) {
  if (symbol_font::IsSymbolFace(spec.face)) {
    return QString::fromLatin1(Installed(kSymbolStandIn) ? kSymbolStandIn : kUnicodeFace);
  }
  if (FarEastern(spec.char_set) && Installed(kCjkFace)) return QString::fromLatin1(kCjkFace);
  if (spec.char_set == charsets::kArabic) return QString::fromLatin1(kUnicodeFace);
  return SubstituteFace(spec.face, spec.pitch_and_family);
}

QString TextForFace(const LogicalFont& spec, const QString& text) {
  if (symbol_font::IsSymbolFace(spec.face)) {
    return Installed(kSymbolStandIn) ? symbol_font::ToCodes(text) : symbol_font::ToUnicode(text);
  }
  return symbol_font::ToLatin(text);
}
