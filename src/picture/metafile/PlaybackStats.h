#pragma once

#include <cstdint>

// What playback left out, and why: a test (or a caller that wants to tell the user that a
// picture is incomplete) reads it after RenderEmf or RenderWmf.
struct PlaybackStats {
  std::uint64_t records = 0;        // records handed to the player
  std::uint64_t short_records = 0;  // shorter than their type's fixed part: skipped
  // Bitmaps inside records refused because they would take more memory than a record may.
  std::uint64_t refused_bitmaps = 0;
  // Drawing operations skipped because their cost would have overrun the work budget.
  std::uint64_t over_budget = 0;
  // The work charged for what was drawn, in the budget's units.
  double work = 0;
  // A record ran past the end of the data: playback stopped before it.
  bool cut_short = false;
};
