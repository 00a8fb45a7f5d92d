#pragma once

#include <QFont>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "picture/metafile/MetafileOutput.h"

// The face that stands in for a Windows face: Debian's metric-compatible faces for the usual
// Windows ones (Arial to Liberation Sans, Calibri to Carlito, ...), else a face of the same
// family (roman, modern, swiss) from the font's pitch-and-family byte.
QString SubstituteFace(const QString& face, std::uint8_t pitch_and_family);

// A font for drawing `spec` with an em of `em_pixels` and, when `width_pixels` > 0, an average
// character width of that many pixels. Never antialiased: the picture's pixels follow the
// GDI's, which draws metafile text without smoothing.
QFont MakeFont(const LogicalFont& spec, int em_pixels, double width_pixels);

// Text stored as 8-bit characters, in the code page of the font's character set
// ([MS-WMF] 2.1.1.5 CharacterSet): Western, Cyrillic, Central European and Symbol are decoded;
// others as Western.
QString DecodeAnsi(const std::uint8_t* bytes, std::size_t count, std::uint8_t char_set);
