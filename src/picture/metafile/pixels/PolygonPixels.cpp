#include "picture/metafile/pixels/PolygonPixels.h"

#include <algorithm>

namespace polygon_pixels {
namespace {
struct Edge {
  int top;     // first row it crosses
  int bottom;  // the row after its last
  std::int64_t x_top;
  std::int64_t dx;
  std::int64_t dy;
  int direction;  // +1 drawn downwards, -1 upwards

  // The first column at or right of the edge on row `y`.
  int ColumnAt(int y) const {
    const std::int64_t num = std::int64_t(y - top) * dx;
    const std::int64_t step = num >= 0 ? (num + dy - 1) / dy : -((-num) / dy);
    return int(x_top + step);
  }
};

struct Crossing {
  int x;
  int direction;
  bool operator<(const Crossing& other) const { return x < other.x; }
};
}  // namespace

void Scan(std::span<const QPolygon> polygons, bool winding, const QRect& rows,
          const std::function<void(int, int, int)>& run) {
  std::vector<Edge> edges;
  for (const QPolygon& polygon : polygons) {
    if (polygon.size() < 2) continue;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
      const QPoint a = polygon[i == 0 ? polygon.size() - 1 : i - 1];
      const QPoint b = polygon[i];
      if (a.y() == b.y()) continue;
      const QPoint& upper = a.y() < b.y() ? a : b;
      const QPoint& lower = a.y() < b.y() ? b : a;
      const int top = std::max(upper.y(), rows.top());
      const int bottom = std::min(lower.y(), rows.bottom() + 1);
      if (top >= bottom) continue;
      edges.push_back({upper.y(), lower.y(), upper.x(), std::int64_t(lower.x()) - upper.x(),
                       std::int64_t(lower.y()) - upper.y(), a.y() < b.y() ? 1 : -1});
    }
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });
  int first_row = std::max(edges.front().top, rows.top());
  int last_row = rows.top();
  for (const Edge& e : edges) last_row = std::max(last_row, std::min(e.bottom, rows.bottom() + 1));
  std::vector<std::size_t> active;
  std::vector<Crossing> xs;
  std::size_t next = 0;
  for (int y = first_row; y < last_row; ++y) {
    while (next < edges.size() && edges[next].top <= y) active.push_back(next++);
    std::erase_if(active, [&](std::size_t i) { return edges[i].bottom <= y; });
    if (active.empty()) {
      if (next == edges.size()) break;
      y = std::max(y, edges[next].top - 1);
      continue;
    }
    xs.clear();
    for (const std::size_t i : active) xs.push_back({edges[i].ColumnAt(y), edges[i].direction});
    std::sort(xs.begin(), xs.end());
    // Runs that touch are handed over as one.
    bool pending = false;
    int pending_first = 0;
    int pending_last = 0;
    const auto add = [&](int first, int end) {
      if (end <= first) return;
      if (pending && pending_last + 1 >= first) {
        pending_last = std::max(pending_last, end - 1);
        return;
      }
      if (pending) run(y, pending_first, pending_last);
      pending = true;
      pending_first = first;
      pending_last = end - 1;
    };
    if (winding) {
      int count = 0;
      int start = 0;
      for (const Crossing& c : xs) {
        const int before = count;
        count += c.direction;
        if (before == 0 && count != 0) start = c.x;
        if (before != 0 && count == 0) add(start, c.x);
      }
    } else {
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) add(xs[i].x, xs[i + 1].x);
    }
    if (pending) run(y, pending_first, pending_last);
  }
}

QRegion Region(std::span<const QPolygon> polygons, bool winding, const QRect& area) {
  // Runs of the row being read, and the band of identical rows above it.
  std::vector<std::pair<int, int>> row;
  std::vector<std::pair<int, int>> band;
  int row_y = 0;
  int band_top = 0;
  int band_rows = 0;
  std::vector<QRect> rects;
  const auto close_band = [&] {
    for (const auto& [first, last] : band) {
      rects.emplace_back(QPoint(first, band_top), QPoint(last, band_top + band_rows - 1));
    }
    band.clear();
    band_rows = 0;
  };
  const auto close_row = [&] {
    if (row.empty()) return;
    if (band_rows > 0 && row_y == band_top + band_rows && row == band) {
      ++band_rows;
    } else {
      close_band();
      band.swap(row);
      band_top = row_y;
      band_rows = 1;
    }
    row.clear();
  };
  Scan(polygons, winding, area, [&](int y, int first, int last) {
    if (y != row_y) close_row();
    row_y = y;
    first = std::max(first, area.left());
    last = std::min(last, area.right());
    if (first <= last) row.emplace_back(first, last);
  });
  close_row();
  close_band();
  QRegion region;
  // One-row bands in order from the top, each row's runs apart and left to right: the form
  // a region keeps its rectangles in.
  if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
  return region;
}

}  // namespace polygon_pixels
