#include "measure/DiffMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The cubehelix colour scheme (D. A. Green, "A colour scheme for the display of astronomical
// intensity images", 2011): start 0.5, -1.5 rotations, hue 1, gamma 1. Its brightness rises
// monotonically from black to white, and its last entry (t = 1) is white.
std::array<DiffMapRgb, 256> MakePalette() {
  std::array<DiffMapRgb, 256> palette{};
  constexpr double kPi = 3.14159265358979323846;
  for (int d = 0; d < 256; ++d) {
    const double t = std::log1p(double(std::min(d, 254))) / std::log(255.0);
    const double angle = 2 * kPi * (0.5 / 3 + 1 - 1.5 * t);
    const double amplitude = t * (1 - t) / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    const double rgb[3] = {t + amplitude * (-0.14861 * c + 1.78277 * s),
                           t + amplitude * (-0.29227 * c - 0.90649 * s),
                           t + amplitude * (1.97294 * c)};
    for (int k = 0; k < 3; ++k) {
      palette[std::size_t(d)][std::size_t(k)] =
          std::uint8_t(std::lround(std::clamp(rgb[k], 0.0, 1.0) * 255));
    }
  }
  return palette;
}

}  // namespace

const char kDiffMapDescription[] =
    "Luminance difference d of each pixel, coloured by log(1 + d) / log(255) on the "
    "cubehelix scale: black where the pictures agree; the bar at the bottom right runs from "
    "d = 0 (left) to d = 254 (right).";

const std::array<DiffMapRgb, 256>& DiffMapPalette() {
  static const auto palette = MakePalette();
  return palette;
}

DiffMapLegend DiffMapLegendFor(std::uint64_t width, std::uint64_t height) {
  DiffMapLegend legend;
  if (width >= 64 && height >= 32) {
    legend.width = std::min<std::uint64_t>(256, width / 4);
    const std::uint64_t legend_height = std::max<std::uint64_t>(6, height / 32);
    legend.left = width - legend.width - 2;
    legend.top = height - legend_height - 2;
  }
  return legend;
}

void DifferencesOf(const std::uint8_t* reference_lumas, const std::uint8_t* distorted_lumas,
                   std::uint64_t width, std::uint8_t* differences) {
  for (std::uint64_t x = 0; x < width; ++x) {
    differences[x] = std::uint8_t(std::abs(int{reference_lumas[x]} - int{distorted_lumas[x]}));
  }
}

void DrawDiffMapRow(const std::uint8_t* differences, std::uint64_t width, std::uint64_t height,
                    std::uint64_t row, const DiffMapLegend& legend, std::uint8_t* indices) {
  if (indices != differences) std::memcpy(indices, differences, std::size_t(width));
  if (legend.width == 0 || row < legend.top || row >= height - 1) return;
  const bool frame = row == legend.top || row == height - 2;
  for (std::uint64_t i = 0; i < legend.width + 2; ++i) {
    std::uint8_t& index = indices[legend.left - 1 + i];
    if (frame || i == 0 || i == legend.width + 1) {
      index = kDiffMapFrame;
    } else {
      index = std::uint8_t((i - 1) * 254 / std::max<std::uint64_t>(1, legend.width - 1));
    }
  }
}

void ColourDiffMapRow(const std::uint8_t* indices, std::uint64_t width, std::uint8_t* rgb) {
  const auto& palette = DiffMapPalette();
  for (std::uint64_t x = 0; x < width; ++x) std::memcpy(rgb + 3 * x, palette[indices[x]].data(), 3);
}
