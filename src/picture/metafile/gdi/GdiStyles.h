#pragma once

#include <QList>
#include <cstdint>
#include <optional>

#include "picture/metafile/gdi/GdiTypes.h"

// Pen and brush styles the GDI draws from the device context's colours or the file's own
// lengths, as plain values.
namespace gdi_styles {

// The hatch styles beyond the six line patterns ([MS-EMF] 2.1.17 HatchStyle): HS_SOLIDCLR and
// HS_DITHEREDCLR fill with the brush's colour, HS_SOLIDTEXTCLR and HS_DITHEREDTEXTCLR with
// the text colour, HS_SOLIDBKCLR and HS_DITHEREDBKCLR with the background colour (on a true
// colour device a dithered colour is the colour). Nothing for the line patterns.
std::optional<Colour> SolidHatchColour(std::uint32_t hatch, Colour brush, Colour text,
                                       Colour background);

// The dash pattern of a user-styled pen as Qt takes it, in pen widths: the file's lengths of
// dashes and gaps (`pixels_per_unit` pixels each) over the pen's width in
// pixels (at least one). PS_ALTERNATE sets every other pixel. Empty for a solid line: no
// entries, or entries that add up to nothing.
QList<double> UserDashes(const LogicalPen& pen, double pixels_per_unit, double pen_pixels);

// Whether pixel (x, y) of an 8 × 8 hatch ([MS-WMF] 2.1.1.12 HatchStyle) is drawn, top row
// first.
bool HatchBit(std::uint32_t hatch, int x, int y);

// Whether a pen `width_pixels` wide on the output is drawn as a wide (geometric) pen, whole
// pixels wide, rather than as the one-pixel cosmetic pen.
constexpr bool PenIsWide(double width_pixels) { return width_pixels > 1.5; }

// The dash pattern `pen` draws with, in pen widths, `width_pixels` wide on the output; empty
// for a solid line. `pixels_per_unit`: output pixels per logical unit, the scale of a
// geometric pen's PS_USERSTYLE lengths.
QList<double> DashPattern(const LogicalPen& pen, double width_pixels, double pixels_per_unit);

}  // namespace gdi_styles
