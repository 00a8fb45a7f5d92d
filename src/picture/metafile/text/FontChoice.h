#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <cstdint>

#include "picture/metafile/gdi/GdiTypes.h"

// How a metafile's text is drawn where the GDI's choice depends on the font: its smoothing and
// the face that stands in for it.

namespace font_choice {

// [MS-WMF] 2.1.1.10 FontQuality: NONANTIALIASED_QUALITY asks for glyphs without smoothing,
// ANTIALIASED_QUALITY and the ClearType qualities ask for smoothing; DEFAULT, DRAFT and PROOF
// leave it to the system, whose standard smoothing greys text at the sizes the face's own
// 'gasp' table allows it (most hinted faces keep small text sharp, Liberation Sans up to 17
// pixels an em).
// Whether a face whose 'gasp' table (OpenType; empty when the face has none) is `gasp` is
// smoothed in grey at `ppem` pixels an em. Without a usable table: yes.
bool GaspAllowsGrey(const QByteArray& gasp, int ppem);

// Whether text of `quality` is smoothed, `face_allows_grey` being GaspAllowsGrey at its size.
bool SmoothsText(std::uint8_t quality, bool face_allows_grey);

// The style strategy for text that is smoothed or not: greyscale smoothing (never subpixel,
// which would colour the glyphs' edges), or none.
QFont::StyleStrategy TextSmoothing(bool smoothed);

// The faces this program is installed with that stand in for faces a Windows system has
// beyond the metric-compatible ones (scripts/install-deps installs them): the choice depends
// on these alone, never on whatever else the system holds.
inline constexpr const char* kSymbolStandIn = "Standard Symbols PS";  // Symbol's glyphs and metrics
inline constexpr const char* kUnicodeFace = "DejaVu Sans";            // Greek, mathematics, Arabic
inline constexpr const char* kCjkFace = "WenQuanYi Micro Hei";        // Japanese, Chinese, Korean

// The face that stands in for a Windows face: Debian's metric-compatible faces for the usual
// Windows ones (Arial to Liberation Sans, Calibri to Carlito, ...), else a face of the same
// family (roman, modern, swiss) from the font's pitch-and-family byte.
QString SubstituteFace(const QString& face, std::uint8_t pitch_and_family);

// The family that draws `spec`'s text: the Symbol stand-in for the Symbol face (DejaVu Sans
// when it is missing), a CJK face for the Far-Eastern character sets, a face with Arabic for
// the Arabic set, else the substitute of SubstituteFace.
QString FaceFor(const LogicalFont& spec);

// `text` as the face FaceFor chooses takes it: byte codes for the Symbol stand-in, the
// characters the Symbol face shows for DejaVu Sans, and for any other face of a symbol
// character set (a dingbat face, which no installed font stands in for) the bytes as ANSI
// letters.
QString TextForFace(const LogicalFont& spec, const QString& text);

}  // namespace font_choice
