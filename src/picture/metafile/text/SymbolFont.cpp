#include "picture/metafile/text/SymbolFont.h"

#include <array>

#include "picture/metafile/text/Charsets.h"

namespace symbol_font {

namespace {

// The Symbol face from 0x20 to 0xFF, as Unicode; 0 where it has no character (0x7F to 0x9F,
// and 0xF0). Where Unicode has both a Greek letter and a sign of the same shape (Δ and the
// increment, Ω and the ohm), the letter.
constexpr std::array<char16_t, 224> kSymbol = {
    // 0x20
    u' ',
    u'!',
    u'∀',
    u'#',
    u'∃',
    u'%',
    u'&',
    u'∋',
    u'(',
    u')',
    u'∗',
    u'+',
    u',',
    u'−',
    u'.',
    u'/',
    // 0x30
    u'0',
    u'1',
    u'2',
    u'3',
    u'4',
    u'5',
    u'6',
    u'7',
    u'8',
    u'9',
    u':',
    u';',
    u'<',
    u'=',
    u'>',
    u'?',
    // 0x40
    u'≅',
    u'Α',
    u'Β',
    u'Χ',
    u'Δ',
    u'Ε',
    u'Φ',
    u'Γ',
    u'Η',
    u'Ι',
    u'ϑ',
    u'Κ',
    u'Λ',
    u'Μ',
    u'Ν',
    u'Ο',
    // 0x50
    u'Π',
    u'Θ',
    u'Ρ',
    u'Σ',
    u'Τ',
    u'Υ',
    u'ς',
    u'Ω',
    u'Ξ',
    u'Ψ',
    u'Ζ',
    u'[',
    u'∴',
    u']',
    u'⊥',
    u'_',
    // 0x60
    u'‾',
    u'α',
    u'β',
    u'χ',
    u'δ',
    u'ε',
    u'φ',
    u'γ',
    u'η',
    u'ι',
    u'ϕ',
    u'κ',
    u'λ',
    u'μ',
    u'ν',
    u'ο',
    // 0x70
    u'π',
    u'θ',
    u'ρ',
    u'σ',
    u'τ',
    u'υ',
    u'ϖ',
    u'ω',
    u'ξ',
    u'ψ',
    u'ζ',
    u'{',
    u'|',
    u'}',
    u'∼',
    0,
    // 0x80
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0x90
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0xA0
    u'€',
    u'ϒ',
    u'′',
    u'≤',
    u'⁄',
    u'∞',
    u'ƒ',
    u'♣',
    u'♦',
    u'♥',
    u'♠',
    u'↔',
    u'←',
    u'↑',
    u'→',
    u'↓',
    // 0xB0
    u'°',
    u'±',
    u'″',
    u'≥',
    u'×',
    u'∝',
    u'∂',
    u'•',
    u'÷',
    u'≠',
    u'≡',
    u'≈',
    u'…',
    u'⏐',
    u'⎯',
    u'↵',
    // 0xC0
    u'ℵ',
    u'ℑ',
    u'ℜ',
    u'℘',
    u'⊗',
    u'⊕',
    u'∅',
    u'∩',
    u'∪',
    u'⊃',
    u'⊇',
    u'⊄',
    u'⊂',
    u'⊆',
    u'∈',
    u'∉',
    // 0xD0
    u'∠',
    u'∇',
    u'®',
    u'©',
    u'™',
    u'∏',
    u'√',
    u'⋅',
    u'¬',
    u'∧',
    u'∨',
    u'⇔',
    u'⇐',
    u'⇑',
    u'⇒',
    u'⇓',
    // 0xE0
    u'◊',
    u'〈',
    u'®',
    u'©',
    u'™',
    u'∑',
    u'⎛',
    u'⎜',
    u'⎝',
    u'⎡',
    u'⎢',
    u'⎣',
    u'⎧',
    u'⎨',
    u'⎩',
    u'⎪',
    // 0xF0
    0,
    u'〉',
    u'∫',
    u'⌠',
    u'⎮',
    u'⌡',
    u'⎞',
    u'⎟',
    u'⎠',
    u'⎤',
    u'⎥',
    u'⎦',
    u'⎫',
    u'⎬',
    u'⎭',
    0,
};

}  // namespace

bool IsSymbolFace(const QString& face) {
  return face.trimmed().compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

char16_t ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return byte;
  const char16_t c = kSymbol[byte - 0x20];
  return c != 0 ? c : char16_t(byte);
}

std::uint8_t ToByte(char16_t c) {
  if (c >= 0xF020 && c <= 0xF0FF) return std::uint8_t(c & 0xFF);
  if (c < 0x100) return std::uint8_t(c);
  for (std::size_t i = 0; i < kSymbol.size(); ++i) {
    if (kSymbol[i] == c) return std::uint8_t(0x20 + i);
  }
  return 0;
}

QString ToUnicode(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool coded = (u >= 0xF020 && u <= 0xF0FF) || u < 0x100;
    out.append(QChar(coded ? ToUnicode(std::uint8_t(u & 0xFF)) : u));
  }
  return out;
}

QString ToCodes(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const std::uint8_t byte = ToByte(c.unicode());
    out.append(byte != 0 ? QChar(byte) : c);
  }
  return out;
}

QString ToLatin(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0xF020 || u > 0xF0FF) {
      out.append(c);
      continue;
    }
    // The Western code page, as the byte would read in ANSI text.
    const std::uint8_t byte = std::uint8_t(u & 0xFF);
    out.append(charsets::Decode(&byte, 1, gdi::kAnsiCharset).text);
  }
  return out;
}

}  // namespace symbol_font
