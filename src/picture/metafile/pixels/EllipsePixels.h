#pragma once

#include <QPoint>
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

// The GDI's trace of the ellipse filling a `w` x `h` box (both at least 2), from the box's top
// left pixel: one point a pixel step, counterclockwise from the right end of the middle row,
// closed by the step from the last point back to the first.
std::vector<QPoint> Trace(int w, int h);

// Whether `extent` is traced step by step (Trace): more than two pixels and at most
// 2^17 pixels a side. Larger ones, which only a damaged file asks for, follow the half-pixel
// rule row by row, so that their cost stays with the rows shown.
bool Traced(const QRect& extent);

// The points of the trace of `extent`, about.
std::int64_t TracePoints(const QRect& extent);

}  // namespace ellipse_pixels
