#include "picture/metafile/pixels/BezierPoints.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace bezier_points {
namespace {
constexpr int kShift = 4;
constexpr std::int64_t kUnit = std::int64_t(1) << kShift;
constexpr int kMostHalvings = 8;

struct P {
  std::int64_t x;
  std::int64_t y;
};

std::int64_t Down(std::int64_t v) { return (v + (kUnit / 2)) >> kShift; }

// The middle of two points, rounded up, as C's division rounds: toward zero.
P Middle(const P& a, const P& b) { return {(a.x + b.x + 1) / 2, (a.y + b.y + 1) / 2}; }

// Whether the curve is flat enough to draw as its chord: both control points between the
// ends along the chord's main direction, and within a unit of the chord across it.
bool Flat(const std::array<P, 4>& c) {
  std::int64_t dx = c[3].x - c[0].x;
  std::int64_t dy = c[3].y - c[0].y;
  const bool shallow = std::abs(dy) <= std::abs(dx);
  // Along the main direction (a), across it (b).
  const auto along = [&](const P& p) { return shallow ? p.x : p.y; };
  const auto across = [&](const P& p) { return shallow ? p.y : p.x; };
  for (int i : {1, 2}) {
    if (along(c[i]) < along(c[0]) ? along(c[i]) < along(c[3]) : along(c[i]) > along(c[3])) {
      return false;
    }
  }
  std::int64_t main = Down(shallow ? dx : dy);
  if (main == 0) return true;
  const std::int64_t slope = (shallow ? dy : dx) / main;
  for (int i : {1, 2}) {
    const std::int64_t off = across(c[i]) - across(c[0]) - slope * Down(along(c[i]) - along(c[0]));
    if (std::abs(off) > kUnit) return false;
  }
  return true;
}

class Flattener {
 public:
  explicit Flattener(std::size_t most) : most_(most) {}

  bool Curve(std::array<P, 4> c, int halvings_left) {
    if (halvings_left == 0 || Flat(c)) {
      if (points_.empty()) points_.emplace_back(int(Down(c[0].x)), int(Down(c[0].y)));
      if (points_.size() >= most_) return false;
      points_.emplace_back(int(Down(c[3].x)), int(Down(c[3].y)));
      return true;
    }
    std::array<P, 4> second;
    second[3] = c[3];
    second[2] = Middle(c[2], c[3]);
    second[0] = Middle(c[1], c[2]);
    second[1] = Middle(second[0], second[2]);
    c[1] = Middle(c[0], c[1]);
    c[2] = Middle(c[1], second[0]);
    c[3] = Middle(c[2], second[1]);
    second[0] = c[3];
    return Curve(c, halvings_left - 1) && Curve(second, halvings_left - 1);
  }

  std::vector<QPoint>& Points() { return points_; }

 private:
  std::size_t most_;
  std::vector<QPoint> points_;
};
}  // namespace

std::optional<std::vector<QPoint>> Flatten(std::span<const QPoint> points,
                                           std::size_t most_points) {
  Flattener flattener(std::max<std::size_t>(most_points, 1));
  for (std::size_t i = 0; i + 3 < points.size(); i += 3) {
    std::array<P, 4> c;
    for (std::size_t k = 0; k < 4; ++k) {
      c[k] = {std::int64_t(points[i + k].x()) * kUnit, std::int64_t(points[i + k].y()) * kUnit};
    }
    if (!flattener.Curve(c, kMostHalvings)) return std::nullopt;
  }
  if (flattener.Points().empty() && !points.empty()) flattener.Points().push_back(points[0]);
  return std::move(flattener.Points());
}

}  // namespace bezier_points
