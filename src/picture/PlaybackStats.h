#pragma once

#include <cstdint>
#include <string>

// What playback of a metafile left out, and why: counted by RenderEmf and RenderWmf, kept by
// the picture holder, and told to the user, since a picture drawn in part measures like any
// other.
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

  // Whether anything at all was left out.
  bool DrawnInPart() const {
    return short_records != 0 || refused_bitmaps != 0 || over_budget != 0 || cut_short;
  }
};

// What was left out, as the user reads it after "drawn in part: ", each reason that applies in
// a fixed order: "12 drawing operations skipped (work limit), 1 bitmap refused (memory)".
// Empty for a picture drawn whole.
std::string LeftOutText(const PlaybackStats& stats);
