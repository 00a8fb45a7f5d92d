#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The pixels a solid pen wider than a pixel covers along lines between whole pixels, as the
// GDI lays it: a band of the pen's width along each line, width / 2 pixels before it and the
// rest after, the lines of a figure joined at their shared points and its open ends capped,
// both in the pen's own styles. The bands, joins and caps are polygons filled by the GDI's
// polygon rule (polygon_pixels), and a round join or cap is the pen's own w x w ellipse
// (ellipse_pixels) centred on the point. An ellipse's outline is the pen laid along its trace.
namespace wide_pen {

struct Pen {
  int width = 2;
  // The pen's style bits: its end caps (PS_ENDCAP_*) and joins (PS_JOIN_*).
  std::uint32_t style = 0;
  // How far a mitred join may reach, in half pen widths, before it is bevelled instead.
  double miter_limit = 10;
};

struct Figure {
  std::vector<QPoint> points;
  // Closed: the last point joins back to the first, and there are no caps.
  bool closed = false;
};

// Row runs, one rectangle a run, row by row from the top and left to right. Only the rows of
// `rows` are given. None when laying the pen along the figures near those rows would add more
// than `most_pieces` pieces of rows.
std::optional<std::vector<QRect>> Stroke(std::span<const Figure> figures, const Pen& pen,
                                         const QRect& rows, std::int64_t most_pieces);

// The pixels a solid pen `width` pixels wide lights along the outline of `extent`, row by row,
// left to right: the GDI lays it along the trace, step by step, as along any figure of lines
// (Stroke), joined in the pen's `style`.
std::vector<QRect> EllipseRing(const QRect& extent, int width, std::uint32_t style,
                               const QRect& rows);

// The work EllipseRing and ellipse_pixels::Rasterise do for `extent` beyond the rows they
// give, in steps of the trace they walk, for the fill and an outline `width` pixels wide: a
// huge ellipse mostly outside the rows asked for still costs its whole trace.
double EllipseWork(const QRect& extent, int width);

}  // namespace wide_pen
