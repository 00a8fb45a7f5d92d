#pragma once

#include <cstddef>
#include <cstdint>

#include "measure/PixelSource.h"

// The luminance of a colour: t = ((R * 0.3) + (G * 0.59)) + (B * 0.11) evaluated in x87
// extended precision with the coefficients as IEEE doubles, truncated to an integer.
//
// Every coefficient is a whole multiple of 2^-56 (0.3 = 21617278211378380 * 2^-56 and so on)
// and 255 times their sum stays below 2^64, so each product and both extended sums are exact.
// The luminance is therefore the integer part of an exact sum of 2^-56 units, which 64-bit
// integers compute without loss. The doubles add up to 1 - 3 * 2^-56, so every grey level k
// above 0 comes out as k - 1, as the extended evaluation has it.
inline std::uint8_t LumaOf(Colour colour) {
  constexpr std::uint64_t kRed = 21617278211378380u;    // 0x3FD3333333333333 * 2^56
  constexpr std::uint64_t kGreen = 42513980482377480u;  // 0x3FE2E147AE147AE1 * 2^56
  constexpr std::uint64_t kBlue = 7926335344172073u;    // 0x3FBC28F5C28F5C29 * 2^56
  const std::uint64_t r = colour & 0xFFu;
  const std::uint64_t g = (colour >> 8) & 0xFFu;
  const std::uint64_t b = (colour >> 16) & 0xFFu;
  return static_cast<std::uint8_t>((r * kRed + g * kGreen + b * kBlue) >> 56);
}

// How a row keeps each pixel's three 8-bit channels, first byte first.
enum class ChannelOrder { Bgr, Rgb };

// One row as a reader of blocks of rows gives it: three bytes a pixel in `order` where the file
// keeps them so (or they come out so without a colour being made), colours otherwise.
struct BlockRow {
  const std::uint8_t* packed = nullptr;
  ChannelOrder order = ChannelOrder::Bgr;
  const Colour* colours = nullptr;
};

// LumaOf over `count` colours at once, for the measurement's hot loop. Gives exactly the bytes
// LumaOf gives, in a form the compiler can vectorise.
void LumaOfRow(const Colour* colours, std::uint8_t* lumas, int count);

// The same over `count` pixels stored as blue, green, red byte triples.
void LumaOfBgrRow(const std::uint8_t* bgr, std::uint8_t* lumas, int count);

// The sum of squared differences of the luminances of two rows of `count` pixels each, stored as
// blue, green, red byte triples: what LumaOfBgrRow over both and a sum over the differences
// give, without writing the luminances anywhere.
std::uint64_t LumaSseOfBgrRows(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);
