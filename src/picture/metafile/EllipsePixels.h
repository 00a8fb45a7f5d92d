#pragma once

#include <QRect>
#include <vector>

// The pixels of an axis-aligned, aliased ellipse as the GDI lights them for Ellipse with a
// one-pixel pen. Pixel centres sit on whole coordinates; the ellipse runs through the centres
// of the outermost pixels of `extent`, so its centre and semi-axes may fall on half pixels.
// A pixel is inside when the ellipse's row through it reaches within half a pixel of its
// centre, or its column does: rounding both ways keeps the figure symmetric about both axes
// and leaves no gaps where the curve is steep, as a midpoint ellipse does.
namespace ellipse_pixels {

struct Spans {
  // Every pixel inside, one rectangle a row.
  std::vector<QRect> inside;
  // The pixels of the inside with a neighbour (left, right, above or below) outside it: the
  // one-pixel outline. At most two rectangles a row.
  std::vector<QRect> outline;
};

// `extent`: the outline's leftmost and rightmost columns, top and bottom rows (inclusive).
// Only the rows of `rows` are given, so that a huge ellipse costs no more than the part seen.
Spans Rasterise(const QRect& extent, const QRect& rows);

// The outline a solid pen `width` pixels wide draws along the ellipse of `extent`, at most two
// rectangles a row. As along a line, the pen covers width / 2 pixels before its centre line
// and (width - 1) / 2 after it: the ring is the inside of the ellipse grown by that much, less
// the inside of the ellipse `width` pixels smaller all round.
std::vector<QRect> Ring(const QRect& extent, int width, const QRect& rows);

}  // namespace ellipse_pixels
