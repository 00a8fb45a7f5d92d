#pragma once

#include <QPolygon>
#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

// The pixels the GDI fills for polygons with whole-pixel corners. It takes a pixel when the
// point at its top left corner lies inside: on each row, from the first column at or right of
// an edge where the inside begins up to, not including, the first column at or right of the
// edge where it ends. Rows through a bottom corner are left out, as are horizontal edges.
namespace polygon_pixels {

// Row spans, one rectangle a run of pixels, from the top row down and left to right in each
// row. `winding`: the nonzero rule, else alternate. Only the rows of `rows` are given. None
// when the edges cross more than `most_crossings` of those rows, all edges counted.
std::optional<std::vector<QRect>> Fill(const std::vector<QPolygon>& polygons, bool winding,
                                       const QRect& rows, std::int64_t most_crossings);

}  // namespace polygon_pixels
