#include "picture/metafile/records/PathRecords.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace path_records {

std::vector<QPoint> AngleArcPoints(QPoint center, std::uint32_t radius, float start_degrees,
                                   float sweep_degrees) {
  if (!std::isfinite(start_degrees) || !std::isfinite(sweep_degrees)) return {};
  const double r = std::min<double>(radius, 1 << 28);
  const double sweep = std::clamp(double(sweep_degrees), -3600.0, 3600.0);
  const double start = std::fmod(double(start_degrees), 360.0);
  const double length = std::abs(sweep) * std::numbers::pi / 180 * r;
  const int steps = std::clamp(int(std::ceil(length)), 1, 4096);
  std::vector<QPoint> points;
  points.reserve(std::size_t(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const double a = (start + sweep * i / steps) * std::numbers::pi / 180;
    // Logical y grows downwards in the GDI's page space, so counterclockwise is -sin.
    const double x = std::clamp(center.x() + r * std::cos(a), -2147483648.0, 2147483647.0);
    const double y = std::clamp(center.y() - r * std::sin(a), -2147483648.0, 2147483647.0);
    const QPoint p(int(std::lround(x)), int(std::lround(y)));
    if (points.empty() || points.back() != p) points.push_back(p);
  }
  return points;
}

void PolyDraw(MetafileOutput& out, const std::vector<QPoint>& points,
              const std::vector<std::uint8_t>& types) {
  std::optional<QPoint> figure_start;
  for (std::size_t i = 0; i < points.size() && i < types.size();) {
    const std::uint8_t type = types[i] & ~gdi::kPtCloseFigure;
    const bool close = (types[i] & gdi::kPtCloseFigure) != 0;
    std::size_t used = 1;
    if (type == gdi::kPtMoveTo) {
      out.MoveTo(points[i]);
      figure_start = points[i];
    } else if (type == gdi::kPtLineTo) {
      out.LineTo(points[i]);
    } else if (type == gdi::kPtBezierTo && i + 2 < points.size()) {
      out.PolyBezierTo({points[i], points[i + 1], points[i + 2]});
      used = 3;
    } else {
      return;
    }
    const bool closes = close || (used == 3 && (types[i + 2] & gdi::kPtCloseFigure) != 0);
    if (closes) {
      if (figure_start) out.LineTo(*figure_start);
      out.CloseFigure();
    }
    i += used;
  }
}

}  // namespace path_records
