#pragma once

#include <array>
#include <cstdint>

// The picture of where two pictures differ, drawn the same way wherever it is shown or saved:
// each pixel's luminance difference d on a perceptually ordered colour map (the cubehelix
// scheme, whose brightness grows steadily from black to white), placed by log(1 + d) / log(255)
// so that differences of a few levels still show; equal pixels are black. A legend of the
// scale, a bar from d = 0 on its left to d = 254 on its right framed in white, covers the
// bottom-right corner of pictures at least 64 x 32.
//
// A map is drawn as one byte a pixel, an index into DiffMapPalette(): the difference itself
// (0 to 255) where the picture shows, the legend's entries where it covers it. Indices cost a
// third of the colours' memory, and a colour is made of one only where it is shown or written.

// The colour of each index, red, green and blue: 0 to 254 the scale of d, 255 the same as 254
// (differences above 254 are drawn as 254), which is white, the frame's colour.
using DiffMapRgb = std::array<std::uint8_t, 3>;
const std::array<DiffMapRgb, 256>& DiffMapPalette();

// The index the frame of the legend is drawn with: white.
inline constexpr std::uint8_t kDiffMapFrame = 255;

// Where the legend lies in a width x height map; empty (width 0) when the map is too small to
// carry one. The frame is one pixel wide around the bar: columns left - 1 to left + width,
// rows top to height of the map - 2.
struct DiffMapLegend {
  std::uint64_t left = 0;
  std::uint64_t top = 0;
  std::uint64_t width = 0;
};
DiffMapLegend DiffMapLegendFor(std::uint64_t width, std::uint64_t height);

// Row `row` of a width x height map, as indices, from the absolute luminance differences of
// that row (`differences`, width of them, which may be `indices` itself). `legend` is
// DiffMapLegendFor(width, height).
void DrawDiffMapRow(const std::uint8_t* differences, std::uint64_t width, std::uint64_t height,
                    std::uint64_t row, const DiffMapLegend& legend, std::uint8_t* indices);

// The differences |reference - distorted| of a row of luminances, width of them.
void DifferencesOf(const std::uint8_t* reference_lumas, const std::uint8_t* distorted_lumas,
                   std::uint64_t width, std::uint8_t* differences);

// The row's colours, three bytes a pixel, from its indices.
void ColourDiffMapRow(const std::uint8_t* indices, std::uint64_t width, std::uint8_t* rgb);

// What the map shows, in words, for the text a saved map carries.
extern const char kDiffMapDescription[];
