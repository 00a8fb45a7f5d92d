#include "picture/metafile/paint/GdiToQt.h"

#include <QImage>
#include <cmath>

#include "picture/metafile/gdi/GdiStyles.h"
#include "picture/metafile/paint/MonochromePattern.h"

namespace gdi_to_qt {

QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

std::optional<QPen> ToQPen(const LogicalPen& spec, int rop2, double width, double pixels_per_unit) {
  const std::uint32_t style = spec.style & gdi::kPsStyleMask;
  if (style == gdi::kPsNull || rop2 == gdi::kR2Nop) return std::nullopt;
  QPen pen(ToQColor(spec.colour));
  const bool geometric = gdi_styles::PenIsWide(width);
  if (geometric) {
    pen.setWidthF(std::round(width));
    switch (spec.style & gdi::kPsEndcapMask) {
      case gdi::kPsEndcapSquare:
        pen.setCapStyle(Qt::SquareCap);
        break;
      case gdi::kPsEndcapFlat:
        pen.setCapStyle(Qt::FlatCap);
        break;
      default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (spec.style & gdi::kPsJoinMask) {
      case gdi::kPsJoinBevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
      case gdi::kPsJoinMiter:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
      default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
  } else {
    // One device pixel, which leaves out a line's last point as the GDI does.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
  }
  if (const QList<double> dashes = gdi_styles::DashPattern(spec, width, pixels_per_unit);
      !dashes.isEmpty()) {
    pen.setDashPattern(dashes);
  }
  return pen;
}

std::optional<QBrush> ToQBrush(const LogicalBrush& spec, int rop2, int bk_mode, Colour bk_colour,
                               Colour text_colour) {
  if (rop2 == gdi::kR2Nop) return std::nullopt;
  switch (spec.style) {
    case gdi::kBsSolid:
      return QBrush(ToQColor(spec.colour));
    case gdi::kBsHatched: {
      if (const std::optional<Colour> solid =
              gdi_styles::SolidHatchColour(spec.hatch, spec.colour, text_colour, bk_colour)) {
        return QBrush(ToQColor(*solid));
      }
      QImage tile(8, 8, QImage::Format_ARGB32);
      const QRgb fore = ToQColor(spec.colour).rgb();
      const QRgb back = bk_mode == gdi::kOpaque ? ToQColor(bk_colour).rgb() : qRgba(0, 0, 0, 0);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
          tile.setPixel(x, y, gdi_styles::HatchBit(spec.hatch, x, y) ? fore : back);
      }
      return QBrush(tile);
    }
    case gdi::kBsPattern:
      // A monochrome pattern: 0 bits in the text colour, 1 bits in the background colour.
      if (!spec.pattern || spec.pattern->isNull()) return std::nullopt;
      return QBrush(monochrome_pattern::Coloured(*spec.pattern, text_colour, bk_colour));
    case gdi::kBsDibPattern:
    case gdi::kBsDibPatternPt:
      if (!spec.pattern || spec.pattern->isNull()) return std::nullopt;
      return QBrush(*spec.pattern);
    default:
      return std::nullopt;  // BS_NULL, and styles this player doesn't draw
  }
}

}  // namespace gdi_to_qt
