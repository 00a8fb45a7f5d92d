#pragma once

#include <QRect>
#include <algorithm>
#include <utility>
#include <vector>

// Pixels gathered from many overlapping pieces of rows, kept as disjoint runs in order from
// left to right on each row of a band: a piece that touches runs merges with them as it
// comes, so overlapping pieces cost no memory.
class PixelRuns {
 public:
  // The rows `top` to `bottom`; pieces of other rows are dropped.
  PixelRuns(int top, int bottom) : top_(top), rows_(std::size_t(std::max(0, bottom - top + 1))) {}

  void Add(int y, int first, int last) {
    if (y < top_ || y - top_ >= int(rows_.size()) || first > last) return;
    std::vector<std::pair<int, int>>& row = rows_[std::size_t(y - top_)];
    // The first run that ends at or after the column before `first`.
    auto it = row.begin();
    while (it != row.end() && it->second < first - 1) ++it;
    if (it == row.end() || it->first > last + 1) {
      row.insert(it, {first, last});
      return;
    }
    it->first = std::min(it->first, first);
    it->second = std::max(it->second, last);
    // Runs after it that the widened run now touches fold into it.
    auto next = it + 1;
    while (next != row.end() && next->first <= it->second + 1) {
      it->second = std::max(it->second, next->second);
      ++next;
    }
    row.erase(it + 1, next);
  }

  // One rectangle a run, row by row from the top, left to right.
  std::vector<QRect> Runs() const {
    std::vector<QRect> out;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const int y = top_ + int(i);
      for (const auto& [first, last] : rows_[i])
        out.emplace_back(QPoint(first, y), QPoint(last, y));
    }
    return out;
  }

 private:
  int top_;
  std::vector<std::vector<std::pair<int, int>>> rows_;
};
