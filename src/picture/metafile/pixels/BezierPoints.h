#pragma once

#include <QPoint>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The points of the polyline by which the GDI draws Bézier curves through whole-pixel points:
// each curve is halved, in sixteenths of a unit, until its control points lie within a unit
// of its chord and between its ends, eight halvings at most, and the ends of the pieces are
// rounded back to whole units.
namespace bezier_points {

// `points`: a start and three points a curve (control, control, end); a last incomplete curve
// is left out. The polyline starts at the start point. None when it would take more than
// `most_points` points.
std::optional<std::vector<QPoint>> Flatten(std::span<const QPoint> points, std::size_t most_points);

}  // namespace bezier_points
