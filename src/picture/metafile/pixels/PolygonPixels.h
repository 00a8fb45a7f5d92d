#pragma once

#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <functional>
#include <span>

// The pixels the GDI fills for polygons with whole-pixel corners. It takes a pixel when the
// point at its top left corner lies inside: on each row, from the first column at or right of
// an edge where the inside begins up to, not including, the first column at or right of the
// edge where it ends. Rows through a bottom corner are left out, as are horizontal edges.
namespace polygon_pixels {

// Hands each run of pixels, as its row, first and last column, to `run`, row by row from the
// top and left to right in each row. `winding`: the nonzero rule, else alternate. Only the
// rows of `rows` are given. Holds only the edges and one row's crossings.
void Scan(std::span<const QPolygon> polygons, bool winding, const QRect& rows,
          const std::function<void(int, int, int)>& run);

// The same pixels as a region, cut to `area`: rows that repeat the row above share its band.
QRegion Region(std::span<const QPolygon> polygons, bool winding, const QRect& area);

}  // namespace polygon_pixels
