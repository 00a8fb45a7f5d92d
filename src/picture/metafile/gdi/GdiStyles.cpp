#include "picture/metafile/gdi/GdiStyles.h"

#include <algorithm>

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

}  // namespace gdi_styles
