#pragma once

#include <QFont>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "picture/metafile/gdi/GdiTypes.h"

// The face that stands in for a Windows face: Debian's metric-compatible faces for the usual
// Windows ones (Arial to Liberation Sans, Calibri to Carlito, ...), else a face of the same
// family (roman, modern, swiss) from the font's pitch-and-family byte.
QString SubstituteFace(const QString& face, std::uint8_t pitch_and_family);

// A font for drawing `spec` with an em of `em_pixels` and, when `width_pixels` > 0, an average
// character width of that many pixels (against the face's average in whole pixels, as the
// GDI's text metrics give it), smoothed as the font's quality asks.
QFont MakeFont(const LogicalFont& spec, int em_pixels, double width_pixels);

// Text stored as 8-bit characters, in the code page of the font's character set
// (charsets::Decode).
QString DecodeAnsi(const std::uint8_t* bytes, std::size_t count, std::uint8_t char_set);
