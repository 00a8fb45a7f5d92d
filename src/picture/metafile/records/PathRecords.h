#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture/metafile/gdi/MetafileOutput.h"

// Records that draw with calls the output already has: EMR_ANGLEARC ([MS-EMF] 2.3.5.1), a
// line to the start of an arc and the arc; EMR_POLYDRAW and EMR_POLYDRAW16 ([MS-EMF]
// 2.3.5.26, 2.3.5.27), points with a type each.
namespace path_records {

// The points of an arc of a circle at `center` with `radius` logical units, from
// `start_degrees` through `sweep_degrees` counterclockwise (as the y axis points up; clockwise
// for a negative sweep), at most about a logical unit apart and at most a few thousand.
std::vector<QPoint> AngleArcPoints(QPoint center, std::uint32_t radius, float start_degrees,
                                   float sweep_degrees);

// Plays the points of a PolyDraw record on `out`: moves, lines and Bézier curves from the
// current position, PT_CLOSEFIGURE closing the figure with a line back to its PT_MOVETO
// point. Stops at a type it doesn't know or a curve without its three points.
void PolyDraw(MetafileOutput& out, const std::vector<QPoint>& points,
              const std::vector<std::uint8_t>& types);

}  // namespace path_records
