#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <optional>
#include <vector>

#include "picture/metafile/device/WorkBudget.h"

// Region arithmetic of the device, in output pixels, each operation paid for from the work
// budget by the rectangles it touches before it is done; none when over the budget.
namespace regions {

// The region covering `pixels`, built by halves: adding rectangles one by one to a region
// costs the square of their number, since each addition rebuilds the region's bands.
std::optional<QRegion> Unite(const std::vector<QRect>& pixels, WorkBudget& budget);

// The part of `region` within `width` pixels of its outside across and `height` down (the
// frame FrameRgn paints).
std::optional<QRegion> Frame(const QRegion& region, int width, int height, WorkBudget& budget);

// The pixels of `source` (in the bitmap's pixels) over which `mask`, its pixel at `origin`
// over the source's top left, holds 1 bits (white). Mask pixels beyond the mask count as 0.
std::optional<QRegion> MaskOnes(const QImage& mask, QPoint origin, const QRect& source,
                                WorkBudget& budget);

}  // namespace regions
