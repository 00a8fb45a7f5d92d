#pragma once

#include "picture/ReadLimits.h"

// What the command line reads with, loaded or streamed: the holder's limits, and RLE bitmaps
// that leave more than ReadLimits::kMostMadeUp pixels undefined beyond those they code refused,
// since a number is printed only for a picture the file holds.
inline ReadLimits CommandLineLimits() {
  ReadLimits limits;
  limits.max_rle_skipped_pixels = ReadLimits::kMostMadeUp;
  return limits;
}
