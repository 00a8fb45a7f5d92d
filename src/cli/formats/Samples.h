#pragma once

#include <cstdint>

// How samples of the formats read by content become the measurement's 8-bit colours: 16-bit
// samples (and samples of any other range) are scaled to 0-255 by rounding to the nearest
// (v x 255 / 65535); alpha is flattened over opaque white, as the holder does for icons.

// v of 0..maxval as 0..255, nearest (halves up). maxval from 1 to 65535.
inline std::uint8_t ScaleSample(std::uint32_t v, std::uint32_t maxval) {
  return std::uint8_t((std::uint64_t{v} * 255 + maxval / 2) / maxval);
}

// A channel at opacity `alpha` (0 to 255) over white, nearest.
inline std::uint8_t OverWhite(unsigned value, unsigned alpha) {
  return std::uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}
