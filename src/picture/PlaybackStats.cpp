#include "picture/PlaybackStats.h"

namespace {

// "1 bitmap", "2 bitmaps".
std::string Count(std::uint64_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace

std::string LeftOutText(const PlaybackStats& stats) {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  // The work budget skips drawing operations, not records: one record may hold several.
  if (stats.over_budget != 0) {
    add(Count(stats.over_budget, "drawing operation") + " skipped (work limit)");
  }
  if (stats.refused_bitmaps != 0) add(Count(stats.refused_bitmaps, "bitmap") + " refused (memory)");
  if (stats.short_records != 0) {
    add(Count(stats.short_records, "record") + " skipped (too short)");
  }
  // The walk stops at a record whose size runs past the end of the data (or can't be a size).
  if (stats.cut_short) add("the rest skipped (a record runs past the end of the file)");
  return text;
}
