#pragma once

#include <QString>
#include <cstdint>

// The Symbol face: a font of Greek letters and mathematical signs addressed by byte codes (the
// Adobe symbol encoding), not by the characters they show. Text in it is kept as the codes the
// platform gives a symbol font in Unicode, U+F020 to U+F0FF ([MS-WMF] 2.1.1.5 CharacterSet,
// SYMBOL_CHARSET), until the face that draws it is known.
namespace symbol_font {

// Whether `face` (a LogFont face name) is the Symbol face itself, not another face of the
// symbol character set such as Wingdings.
bool IsSymbolFace(const QString& face);

// The character the Symbol face shows at `byte`; `byte` itself where it shows none.
char16_t ToUnicode(std::uint8_t byte);

// The byte code of `c` in the Symbol face: of a private-use code, of a character below 256
// (the face is addressed by byte), or of a character it shows (α is 0x61); 0 for none.
std::uint8_t ToByte(char16_t c);

// Text in the Symbol face as the characters it shows, for a face with ordinary Unicode
// coverage; characters without a Symbol code stay as they are.
QString ToUnicode(const QString& text);

// Text in the Symbol face as byte codes, for a stand-in face addressed by byte code as the
// Symbol face is.
QString ToCodes(const QString& text);

// Text of another face of a symbol character set (a dingbat face) as the Western (CP1252)
// characters of its bytes: without that face, its bytes are shown as the letters they would
// be in ANSI.
QString ToLatin(const QString& text);

}  // namespace symbol_font
