#pragma once

#include <QImage>
#include <optional>

#include "measure/Comparison.h"
#include "measure/PixelSource.h"

class WorkProgress;

// Two pictures of one size compared for the difference window: the figures the command line
// gives, and the difference map (measure/DiffMap.h) as an 8-bit indexed image whose colour
// table is the map's palette, so that it takes a byte a pixel and draws in the map's colours.
// `overview` is the same map reduced by `overview_step` in both directions, each of its pixels
// the largest index of the block it stands for (the legend's too), so that a picture too large
// to look through at 1:1 can be shown whole without a lone differing pixel vanishing.
struct DifferenceMap {
  ComparisonFigures figures;
  std::optional<double> ssim;  // of the luminances, as the command line's ssim; none below 11

  QImage map;
  QImage overview;
  int overview_step = 1;
};

// Compares `reference` with `distorted` (the same size) on every core, row by row, then works out
// the luminances' SSIM in bands of rows, reporting rows done to `progress` (each pass counting
// half) and stopping (WorkCancelled) when it is cancelled. Raises
// std::bad_alloc when the map's memory can't be had.
DifferenceMap MakeDifferenceMap(const PixelSource& reference, const PixelSource& distorted,
                                WorkProgress& progress);

// The map in its colours, three bytes a pixel: what the command line's --diff-map writes.
QImage DifferenceMapColours(const QImage& map);

// Writes the map as a PNG, as --diff-map does: its colours, and a text saying what they mean.
// False when the file can't be written.
bool SaveDifferenceMap(const QImage& map, const QString& path);
