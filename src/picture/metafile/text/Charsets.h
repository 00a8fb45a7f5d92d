#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/metafile/gdi/GdiTypes.h"

// Text that a metafile stores as bytes, in the code page of its font's character set
// ([MS-WMF] 2.1.1.5 CharacterSet): the Windows code pages of the single-byte sets, the
// double-byte ones of Japanese, Korean and Chinese, and the symbol set's private-use codes.
namespace charsets {

// The private-use code of a byte of text in a symbol character set ([MS-WMF] 2.1.1.5
// CharacterSet, SYMBOL_CHARSET): U+F000 plus the byte.
constexpr char16_t FromSymbolByte(std::uint8_t byte) { return char16_t(0xF000 | byte); }

// The code page of a character set, as the C library's iconv names it. DEFAULT_CHARSET takes
// the Western page: the system locale it stands for is not recorded in the file.
const char* CodePageOf(std::uint8_t charset);

// Whether `byte` starts a two-byte character in the character set (Shift-JIS, GB2312,
// Hangul, Big5, Johab).
bool IsLeadByte(std::uint8_t charset, std::uint8_t byte);

// The characters of `count` bytes, and for each UTF-16 unit the index of the byte its
// character starts at. A byte the code page leaves undefined becomes U+FFFD; a symbol
// character set's bytes become U+F000 plus the byte.
struct Decoded {
  QString text;
  std::vector<std::size_t> first_byte;
};
Decoded Decode(const std::uint8_t* bytes, std::size_t count, std::uint8_t charset);

// The file's advances, one per byte (two per byte with ETO_PDY when `pairs`), as advances
// per UTF-16 unit of `decoded`: a character's bytes add up, the second unit of a surrogate
// pair advances by nothing.
std::vector<std::int32_t> AdvancesPerUnit(const Decoded& decoded,
                                          const std::vector<std::int32_t>& per_byte, bool pairs);

}  // namespace charsets
