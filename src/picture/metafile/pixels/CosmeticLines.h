#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <functional>
#include <span>
#include <vector>

// The pixels the GDI lights for a cosmetic (one-pixel) pen, by the grid intersection
// quantization ("diamond") rule of Microsoft's display driver documentation ("Cosmetic
// Lines"): pixel centres sit on whole coordinates, a line lights one pixel per column when it
// runs more across than down and one per row otherwise, its first pixel is drawn and its last
// left out whichever way it runs, and where it passes exactly between two pixels the upper one
// (across) or the left one (down) is lit.
namespace cosmetic_lines {

struct LinePixels {
  std::vector<QPoint> lit;
  // A styled pen's gaps, which an opaque background fills.
  std::vector<QPoint> gaps;
};

// Takes the pixels found so far; they are cleared after it returns.
using Flush = std::function<void(const LinePixels&)>;

// Traces every figure of `path` (curves flattened, corners rounded to whole pixels) with a
// pattern of `dashes` pixels, dash and gap in turn, that starts again with each figure; no
// dashes: a solid line. Only pixels inside `visible` are reported, and segments are walked only
// where they cross it. The pixels go to `flush` a few thousand at a time, so that a line of
// millions of pixels is drawn without holding all of them.
void Trace(const QPainterPath& path, const QRect& visible, std::span<const int> dashes,
           const Flush& flush);

// The same along figures of whole pixels, each from its first point.
void Trace(std::span<const QPolygon> figures, const QRect& visible, std::span<const int> dashes,
           const Flush& flush);

// One figure through `points`, its pixels added to `pixels`; with a `flush`, handed over
// whenever a batch is full.
void TraceFigure(std::span<const QPoint> points, const QRect& visible, std::span<const int> dashes,
                 LinePixels& pixels, const Flush& flush = {});

}  // namespace cosmetic_lines
