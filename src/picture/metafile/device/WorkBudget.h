#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "picture/PlaybackStats.h"

// What drawing costs, in units of about one pixel written. Work is paid for before it is done,
// from a budget that grows with the output's area up to a ceiling: an operation whose cost
// would overrun what is left is skipped (and counted) before any of it is done, so that no
// file, however many huge shapes it holds, buys more than the budget's worth.
namespace work_budget {

// The budget: this many times the output's area, plus a floor for small ones, and never more
// than about a second's work on an ordinary machine, so that a large picture can't buy more
// time than a small one.
inline constexpr double kBudgetPerPixel = 256;
inline constexpr double kBudgetFloor = 1 << 26;
inline constexpr double kBudgetCeiling = 1ull << 29;
// What the rasteriser spends besides pixels: on any operation (state changes, clipping), on
// each element of a path, on each glyph, on each pixel of a raster operation's layer, on each
// rectangle of a region.
inline constexpr double kPerOperation = 64;
inline constexpr double kPerPathElement = 48;
inline constexpr double kPerGlyph = 2048;
inline constexpr double kPerLayerPixel = 3;
inline constexpr double kPerRegionRect = 64;
// What a pixel of a wide pen's stroke costs at the least, and a fill's crossing of a row.
inline constexpr double kPerWidePenPixel = 8;
inline constexpr double kPerCrossing = 16;

// What a pixel of a one-pixel line costs the surface under the binary raster operation `rop2`
// and `clip`.
double ThinLinePixel(int rop2, const std::optional<QRegion>& clip);

}  // namespace work_budget

class WorkBudget {
 public:
  // The budget for an output of `output` pixels.
  explicit WorkBudget(QRect output);

  // Pays `cost` and the operation's own; false, and counted, when that would overrun.
  bool Pay(double cost);
  // The pixels of `bounds` that can be visible on the output.
  double AreaCost(const QRectF& bounds) const;
  // What a binary raster operation other than R2_COPYPEN adds to a fill and/or stroke over
  // `bounds` (output pixels, the pen's reach included).
  double LayerCost(const QRectF& bounds, int rop2, bool fill, bool stroke) const;
  // The output with a pixel's margin: how far a segment counts.
  QRectF Visible() const { return QRectF(output_).adjusted(-1, -1, 1, 1); }

  // Adds what was skipped and spent to `stats`.
  void AddTo(PlaybackStats& stats) const;

 private:
  QRect output_;
  double left_;
  double spent_ = 0;
  std::uint64_t over_budget_ = 0;
};

// What a path's segments cost the rasteriser, added up segment by segment. A fill crosses
// each scanline an edge spans, and each crossing is placed and sorted among the row's others,
// many times a filled pixel's work; a stroke covers its length times its width, and a thin
// line costs several times a filled pixel's work per pixel of its length. A segment counts
// only as far as it can be visible, since the rasteriser clips it there.
class SegmentCost {
 public:
  // `thin_pixel`: what a pixel of a one-pixel line costs. `dash_period`: the length in pixels
  // of a styled pen's pattern, 0 for a solid pen. Each dash of a wide pen is a figure of its
  // own with its own caps, half a pen wide each side: it costs about the pen's width squared.
  SegmentCost(const QRectF& visible, double pen_width, double thin_pixel, double dash_period = 0);

  void Add(QPointF from, QPointF to);
  double Total(bool fill, bool stroke, double area) const;

 private:
  QRectF visible_;
  double longest_;
  double reach_;
  double per_pixel_;
  std::uint64_t segments_ = 0;
  double crossings_ = 0;
  double length_ = 0;
};
