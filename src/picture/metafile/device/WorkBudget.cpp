#include "picture/metafile/device/WorkBudget.h"

#include <cmath>

#include "picture/metafile/gdi/GdiTypes.h"

using namespace work_budget;

double work_budget::ThinLinePixel(int rop2, const std::optional<QRegion>& clip) {
  // A one-pixel line's pixels are written straight into the output, about as fast as a filled
  // pixel several times over; under a clip of many rectangles or a binary raster operation they
  // go through the painter one by one, ten times slower.
  const bool one_by_one = rop2 != gdi::kR2CopyPen || (clip && clip->rectCount() > 1);
  return one_by_one ? 80 : 8;
}

WorkBudget::WorkBudget(QRect output) : output_(output) {
  const double area = double(output.width()) * output.height();
  left_ = std::min(kBudgetPerPixel * area + kBudgetFloor, kBudgetCeiling);
}

bool WorkBudget::Pay(double cost) {
  cost += kPerOperation;
  if (!(cost <= left_)) {
    ++over_budget_;
    return false;
  }
  left_ -= cost;
  spent_ += cost;
  return true;
}

double WorkBudget::AreaCost(const QRectF& bounds) const {
  const QRectF visible = bounds.intersected(QRectF(output_).adjusted(-1, -1, 1, 1));
  return visible.isEmpty() ? 0 : visible.width() * visible.height();
}

double WorkBudget::LayerCost(const QRectF& bounds, int rop2, bool fill, bool stroke) const {
  // The surface draws such a shape onto a layer the size of its bounds and combines it with
  // the output pixel by pixel: clearing, drawing and combining cost about three passes over
  // the layer, once for the fill and once for the outline.
  if (rop2 == gdi::kR2CopyPen || rop2 == gdi::kR2Nop) return 0;
  return kPerLayerPixel * AreaCost(bounds) * (int(fill) + int(stroke));
}

void WorkBudget::AddTo(PlaybackStats& stats) const {
  stats.over_budget += over_budget_;
  stats.work += spent_;
}

SegmentCost::SegmentCost(const QRectF& visible, double pen_width, double thin_pixel,
                         double dash_period)
    : visible_(visible),
      longest_(2.0 * (visible.width() + visible.height())),
      reach_(std::max(1.0, pen_width)),
      per_pixel_(pen_width > 1.5
                     ? std::max(kPerWidePenPixel, pen_width) +
                           (dash_period > 0 ? (pen_width * pen_width + kPerPathElement) /
                                                  std::max(dash_period, 1e-6)
                                            : 0)
                     : thin_pixel) {}

void SegmentCost::Add(QPointF from, QPointF to) {
  ++segments_;
  const QRectF span = QRectF(from, to).normalized().adjusted(-reach_, -reach_, reach_, reach_);
  if (!span.intersects(visible_)) return;
  crossings_ += std::min(std::abs(to.y() - from.y()), visible_.height());
  length_ += std::min(std::hypot(to.x() - from.x(), to.y() - from.y()), longest_);
}

double SegmentCost::Total(bool fill, bool stroke, double area) const {
  double cost = kPerPathElement * double(segments_ + 1);
  if (fill) cost += kPerCrossing * crossings_ + area;
  if (stroke) cost += length_ * per_pixel_;
  return cost;
}
