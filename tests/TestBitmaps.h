#pragma once

// Small bitmap files made by the tests themselves: a picture as colours, written as a 24-bit
// or a palette bitmap, bottom-up or top-down.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/PixelSource.h"

struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;  // row by row from the top

  TestPicture(int w, int h, Colour fill = 0)
      : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Colour& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
};

enum class BmpLayout { Rgb24, Palette8, Palette1 };

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// BITMAPFILEHEADER + BITMAPINFOHEADER, BI_RGB.
inline std::vector<std::uint8_t> EncodeBmp(const TestPicture& picture, BmpLayout layout,
                                           bool top_down = false) {
  std::vector<Colour> palette;
  if (layout != BmpLayout::Rgb24) {
    for (Colour c : picture.pixels) {
      c &= 0xFFFFFF;
      bool known = false;
      for (Colour p : palette) known = known || p == c;
      if (!known) palette.push_back(c);
    }
    const std::size_t limit = layout == BmpLayout::Palette1 ? 2 : 256;
    if (palette.size() > limit) throw std::logic_error("too many colours for the palette");
  }
  const int bits = layout == BmpLayout::Rgb24 ? 24 : layout == BmpLayout::Palette8 ? 8 : 1;
  const std::uint32_t stride = ((std::uint32_t(picture.width) * bits + 31) / 32) * 4;
  const std::uint32_t table = 4 * std::uint32_t(palette.size());
  const std::uint32_t offset = 14 + 40 + table;
  const std::uint32_t image = stride * std::uint32_t(picture.height);

  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, offset + image, 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, 40, 4);
  PutLe(out, std::uint32_t(picture.width), 4);
  PutLe(out, std::uint32_t(top_down ? -picture.height : picture.height), 4);
  PutLe(out, 1, 2);
  PutLe(out, std::uint32_t(bits), 2);
  PutLe(out, 0, 4);  // BI_RGB
  PutLe(out, image, 4);
  PutLe(out, 3780, 4);
  PutLe(out, 3780, 4);
  PutLe(out, std::uint32_t(palette.size()), 4);
  PutLe(out, 0, 4);
  for (Colour c : palette) {
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  for (int row = 0; row < picture.height; ++row) {
    const int y = top_down ? row : picture.height - 1 - row;
    std::vector<std::uint8_t> bytes(stride, 0);
    for (int x = 0; x < picture.width; ++x) {
      const Colour c = picture.pixels[std::size_t(y) * picture.width + x] & 0xFFFFFF;
      if (layout == BmpLayout::Rgb24) {
        bytes[3 * x] = static_cast<std::uint8_t>(c >> 16);
        bytes[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        bytes[3 * x + 2] = static_cast<std::uint8_t>(c);
      } else {
        std::size_t index = 0;
        while (palette[index] != c) ++index;
        if (layout == BmpLayout::Palette8) {
          bytes[x] = static_cast<std::uint8_t>(index);
        } else if (index != 0) {
          bytes[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
