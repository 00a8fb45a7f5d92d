#pragma once

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <cstdint>
#include <optional>

#include "picture/metafile/gdi/GdiTypes.h"

// The GDI's pens, brushes and raster operations in Qt's terms: pure functions, so that each
// translation can be checked as a table without painting anything.
namespace gdi_to_qt {

// A COLORREF (0x00BBGGRR) as Qt's colour.
QColor ToQColor(Colour colour);

// The pen that strokes with `pen` `width_pixels` wide on the output (already the device's
// width, held within the output), or none when nothing is stroked (PS_NULL, R2_NOP). The pen
// has its own colour: raster operations other than R2_COPYPEN are applied by
// raster_ops::PaintWithRop2. `pixels_per_unit`: output pixels per logical unit, the scale of
// a geometric pen's PS_USERSTYLE lengths.
std::optional<QPen> ToQPen(const LogicalPen& pen, int rop2, double width_pixels,
                           double pixels_per_unit);

// The brush that fills with `brush`, given the background mode and colour a hatch shows
// between its lines and the text colour (the solid hatch styles, a monochrome pattern's 0
// bits), or none when nothing is filled (BS_NULL, R2_NOP, a missing pattern).
std::optional<QBrush> ToQBrush(const LogicalBrush& brush, int rop2, int bk_mode, Colour bk_colour,
                               Colour text_colour);

}  // namespace gdi_to_qt
