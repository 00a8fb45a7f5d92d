#pragma once

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <cstdint>
#include <optional>

#include "picture/metafile/MetafileOutput.h"

// The GDI's pens, brushes and raster operations in Qt's terms: pure functions, so that each
// translation can be checked as a table without painting anything.
namespace gdi_to_qt {

// A COLORREF (0x00BBGGRR) as Qt's colour.
QColor ToQColor(Colour colour);

// The colour a pen or solid brush draws under a binary raster operation ([MS-WMF] 2.1.1.3
// BinaryRasterOperation) for the operations that replace the destination with a constant or
// with the inverted pen; the others draw the pen's colour and combine it by Rop2Mode.
Colour Rop2Colour(int rop2, Colour colour);

// How Qt combines what is drawn with the destination under a binary raster operation.
QPainter::CompositionMode Rop2Mode(int rop2);

// How Qt combines a bitmap with the destination under a ternary raster operation ([MS-WMF]
// 2.1.1.31); none for the operations this translation doesn't cover.
std::optional<QPainter::CompositionMode> BlitMode(std::uint32_t rop);

// Whether pixel (x, y) of an 8 × 8 hatch ([MS-WMF] 2.1.1.12 HatchStyle) is drawn, top row
// first.
bool HatchBit(std::uint32_t hatch, int x, int y);

// The pen that strokes with `pen` `width_pixels` wide on the output (already the device's
// width, held within the output), or none when nothing is stroked (PS_NULL, R2_NOP).
std::optional<QPen> ToQPen(const LogicalPen& pen, int rop2, double width_pixels);

// The brush that fills with `brush`, given the background mode and colour a hatch shows
// between its lines, or none when nothing is filled (BS_NULL, R2_NOP, a missing pattern).
std::optional<QBrush> ToQBrush(const LogicalBrush& brush, int rop2, int bk_mode, Colour bk_colour);

}  // namespace gdi_to_qt
