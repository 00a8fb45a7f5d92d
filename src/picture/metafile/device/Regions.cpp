#include "picture/metafile/device/Regions.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace regions {

namespace {
QRegion UniteAll(const std::vector<QRect>& rects, std::size_t begin, std::size_t end) {
  if (end - begin == 0) return QRegion();
  if (end - begin == 1) return QRegion(rects[begin]);
  const std::size_t middle = begin + (end - begin) / 2;
  return UniteAll(rects, begin, middle).united(UniteAll(rects, middle, end));
}
}  // namespace

std::optional<QRegion> Unite(const std::vector<QRect>& pixels, WorkBudget& budget) {
  // Each level of halving touches every rectangle once.
  const double levels = std::log2(double(pixels.size()) + 1) + 1;
  if (!budget.Pay(work_budget::kPerRegionRect * double(pixels.size()) * levels)) {
    return std::nullopt;
  }
  return UniteAll(pixels, 0, pixels.size());
}

std::optional<QRegion> Frame(const QRegion& region, int width, int height, WorkBudget& budget) {
  // The inside is what stays of the region when every pixel needs the whole run of `width`
  // pixels either side of it (and `height` above and below) in the region: the region
  // intersected with itself shifted by doubling steps, a few passes whatever the width.
  auto passes = [](int reach) { return std::ceil(std::log2(2.0 * reach + 1)); };
  const double cost = work_budget::kPerRegionRect * double(region.rectCount()) * 2 *
                      (passes(width) + passes(height) + 1);
  if (!budget.Pay(cost)) return std::nullopt;
  auto erode = [](QRegion inside, int reach, bool across) {
    const int span = 2 * reach + 1;
    int covered = 1;
    while (covered < span) {
      const int step = std::min(covered, span - covered);
      inside &= inside.translated(across ? -step : 0, across ? 0 : -step);
      covered += step;
    }
    return inside.translated(across ? reach : 0, across ? 0 : reach);
  };
  const QRegion inside = erode(erode(region, width, true), height, false);
  return region.subtracted(inside);
}

std::optional<QRegion> MaskOnes(const QImage& mask, QPoint origin, const QRect& source,
                                WorkBudget& budget) {
  // Each pixel of the mask under the source is looked at once, and its runs of 1 bits become
  // the region's rectangles, in the source's pixels. Mask pixels beyond the mask count as 0.
  const QRect over = source.normalized();
  if (!budget.Pay(double(over.width()) * over.height())) return std::nullopt;
  const QImage bits = mask.convertToFormat(QImage::Format_RGB32);
  std::vector<QRect> runs;
  for (int y = 0; y < over.height(); ++y) {
    const int my = origin.y() + y;
    if (my < 0 || my >= bits.height()) continue;
    const auto* row = reinterpret_cast<const QRgb*>(bits.constScanLine(my));
    int start = -1;
    for (int x = 0; x <= over.width(); ++x) {
      const int mx = origin.x() + x;
      const bool one = x < over.width() && mx >= 0 && mx < bits.width() && qGray(row[mx]) > 127;
      if (one && start < 0) start = x;
      if (!one && start >= 0) {
        runs.emplace_back(over.left() + start, over.top() + y, x - start, 1);
        start = -1;
      }
    }
  }
  return Unite(runs, budget);
}

}  // namespace regions
