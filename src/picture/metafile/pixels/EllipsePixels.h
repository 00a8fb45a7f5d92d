#pragma once

#include <QRect>
#include <cstdint>
#include <vector>

// The pixels of an axis-aligned, aliased ellipse as the GDI lights them for Ellipse. The GDI
// traces the outline through pixel centres with the integer midpoint method, one pixel step
// at a time, from the middle of the right side around a quarter, and mirrors that quarter
// about both axes, so the figure is symmetric. A one-pixel pen lights the trace; the fill runs
// between its outermost points on each row; a wider pen is laid along it step by step.
namespace ellipse_pixels {

struct Spans {
  // Every pixel inside, one rectangle a row.
  std::vector<QRect> inside;
  // The pixels a one-pixel pen lights: at most two rectangles a row.
  std::vector<QRect> outline;
};

// `extent`: the outline's leftmost and rightmost columns, top and bottom rows (inclusive). An
// extent two pixels wide or tall, or less, is all outline. Only the rows of `rows` are given.
Spans Rasterise(const QRect& extent, const QRect& rows);

// The pixels a solid pen `width` pixels wide lights along the outline of `extent`, row by row,
// left to right: the GDI lays it along the trace, step by step, as along any figure of lines
// (wide_pen), joined in the pen's `style`.
std::vector<QRect> Ring(const QRect& extent, int width, std::uint32_t style, const QRect& rows);

// The work Rasterise and Ring do for `extent` beyond the rows they give, in steps of the
// trace they walk, for the fill and an outline `width` pixels wide: a huge ellipse mostly
// outside the rows asked for still costs its whole trace.
double TraceWork(const QRect& extent, int width);

}  // namespace ellipse_pixels
