#include "picture/metafile/pixels/FloodPixels.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace flood_pixels {

QRegion Area(const QImage& image, QPoint start, QRgb key, bool same, std::size_t max_spans) {
  const int width = image.width();
  const int height = image.height();
  if (!image.rect().contains(start)) return QRegion();
  const uchar* const bits = image.constBits();
  const qsizetype stride = image.bytesPerLine();
  const auto in_area = [&](int x, int y) {
    const auto* row = reinterpret_cast<const QRgb*>(bits + y * stride);
    return ((row[x] & 0xFFFFFF) == key) == same;
  };
  std::vector<std::uint64_t> seen((std::size_t(width) * std::size_t(height) + 63) / 64, 0);
  const auto index = [&](int x, int y) { return std::size_t(y) * std::size_t(width) + x; };
  const auto was_seen = [&](int x, int y) {
    const std::size_t i = index(x, y);
    return (seen[i / 64] >> (i % 64)) & 1;
  };
  const auto open = [&](int x, int y) { return !was_seen(x, y) && in_area(x, y); };

  // Scan-line filling: each seed grows into the whole run of its row, and seeds the runs it
  // touches in the rows above and below.
  std::vector<QRect> spans;
  std::vector<QPoint> seeds{start};
  while (!seeds.empty()) {
    const QPoint p = seeds.back();
    seeds.pop_back();
    const int y = p.y();
    if (!open(p.x(), y)) continue;
    int left = p.x();
    int right = p.x();
    while (left > 0 && open(left - 1, y)) --left;
    while (right + 1 < width && open(right + 1, y)) ++right;
    for (int x = left; x <= right; ++x) {
      const std::size_t i = index(x, y);
      seen[i / 64] |= std::uint64_t(1) << (i % 64);
    }
    spans.emplace_back(left, y, right - left + 1, 1);
    if (spans.size() > max_spans || seeds.size() > 2 * max_spans) return QRegion();
    for (const int row : {y - 1, y + 1}) {
      if (row < 0 || row >= height) continue;
      bool in_run = false;
      for (int x = left; x <= right; ++x) {
        const bool o = open(x, row);
        if (o && !in_run) seeds.emplace_back(x, row);
        in_run = o;
      }
    }
  }
  // Rows of one-pixel-high spans, ordered by row and then across, are the banded rectangles a
  // region is made of.
  std::sort(spans.begin(), spans.end(), [](const QRect& a, const QRect& b) {
    return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
  });
  QRegion area;
  area.setRects(spans.data(), int(spans.size()));
  return area;
}

}  // namespace flood_pixels
