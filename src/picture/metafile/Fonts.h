#pragma once

#include <QFont>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "picture/metafile/MetafileOutput.h"

// The face that stands in for a Windows face: Debian's metric-compatible faces for the usual
// Windows ones (Arial to Liberation Sans, Calibri to Carlito, ...), else a face of the same
// family (roman, modern, swiss) from the font's pitch-and-family byte.
QString SubstituteFace(const QString& face, std::uint8_t pitchAndFamily);

// A font for drawing `spec` with an em of `emPixels` and, when `widthPixels` > 0, an average
// character width of that many pixels, smoothed as the font's quality asks.
QFont MakeFont(const FontSpec& spec, int emPixels, double widthPixels);

// The em height in pixels of a font whose LogFont height came to `devicePixels` on the
// device: a negative LogFont height is the em itself, a positive one the cell (ascent plus
// descent), as [MS-WMF] 2.2.1.2 Font defines.
int EmPixelsFor(const FontSpec& spec, double devicePixels);

// Text stored as 8-bit characters, in the code page of the font's character set
// (charsets::Decode).
QString DecodeAnsi(const std::uint8_t* bytes, std::size_t count, std::uint8_t charSet);
