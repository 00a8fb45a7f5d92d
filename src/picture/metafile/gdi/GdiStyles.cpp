#include "picture/metafile/gdi/GdiStyles.h"

#include <algorithm>
#include <cmath>

namespace gdi_styles {

std::optional<Colour> SolidHatchColour(std::uint32_t hatch, Colour brush, Colour text,
                                       Colour background) {
  switch (hatch) {
    case gdi::kHsSolidClr:
    case gdi::kHsDitheredClr:
      return brush;
    case gdi::kHsSolidTextClr:
    case gdi::kHsDitheredTextClr:
      return text;
    case gdi::kHsSolidBkClr:
    case gdi::kHsDitheredBkClr:
      return background;
    default:
      return std::nullopt;
  }
}

QList<double> UserDashes(const LogicalPen& pen, double pixels_per_unit, double pen_pixels) {
  const std::uint32_t style = pen.style & gdi::kPsStyleMask;
  const double width = std::max(1.0, pen_pixels);
  if (style == gdi::kPsAlternate) return {1 / width, 1 / width};
  if (style != gdi::kPsUserStyle || pen.dashes.empty()) return {};
  QList<double> pattern;
  double total = 0;
  for (const std::uint32_t entry : pen.dashes) {
    // At least a pixel each, and no more than the output could show.
    const double pixels = std::clamp(double(entry) * pixels_per_unit, 1.0, 1e6);
    pattern.append(pixels / width);
    total += pixels;
  }
  // Qt wants dash and gap pairs: an odd count repeats once more, as the GDI's pattern does.
  if (pattern.size() % 2) pattern.append(pattern);
  if (total <= 0) return {};
  return pattern;
}

bool HatchBit(std::uint32_t hatch, int x, int y) {
  // The lines of the GDI's hatch bitmaps: the horizontal one on the fourth row, the vertical
  // one on the fifth column, the diagonals through the corners.
  switch (hatch) {
    case gdi::kHsHorizontal:
      return y == 3;
    case gdi::kHsVertical:
      return x == 4;
    case gdi::kHsFDiagonal:  // \ from the top left
      return x == y;
    case gdi::kHsBDiagonal:  // /
      return x == 7 - y;
    case gdi::kHsCross:
      return x == 4 || y == 3;
    case gdi::kHsDiagCross:
      return x == y || x == 7 - y;
    default:
      return false;
  }
}

QList<double> DashPattern(const LogicalPen& pen, double width_pixels, double pixels_per_unit) {
  // The lengths of the GDI's cosmetic styles, in pen widths.
  switch (pen.style & gdi::kPsStyleMask) {
    case gdi::kPsDash:
      return {18, 6};
    case gdi::kPsDot:
      return {3, 3};
    case gdi::kPsDashDot:
      return {9, 6, 3, 6};
    case gdi::kPsDashDotDot:
      return {9, 3, 3, 3, 3, 3};
    default:
      // PS_USERSTYLE's own lengths (logical units for a geometric pen, pixels for a cosmetic
      // one), PS_ALTERNATE's single pixels; none for the rest.
      return UserDashes(pen, (pen.style & gdi::kPsGeometric) ? pixels_per_unit : 1.0,
                        PenIsWide(width_pixels) ? std::round(width_pixels) : 1.0);
  }
}

}  // namespace gdi_styles
