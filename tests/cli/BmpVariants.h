#pragma once

// Bitmaps in every depth and compression the bitmap reader takes, written by the tests from a
// picture of palette indices or colours: 1, 2, 4 and 8 bits through a colour table, 16 bits
// as 5-5-5 or 5-6-5 bit fields, 24 bits, 32 bits plain or with bit fields (8-8-8 or 10-10-10),
// RLE8 and RLE4 with encoded runs, absolute runs, deltas, early ends of line and of bitmap.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testutils/BmpWriter.h"

using namespace testutils;

enum class Depth {
  Pal1,
  Pal2,
  Pal4,
  Pal8,
  Rgb555,
  Bf565,
  Rgb24,
  Rgb32,
  Bf888,
  Bf101010,
  Rle8,
  Rle4
};

inline const char* DepthName(Depth d) {
  static const char* const kNames[] = {"Pal1",  "Pal2",  "Pal4",  "Pal8",     "Rgb555", "Bf565",
                                       "Rgb24", "Rgb32", "Bf888", "Bf101010", "Rle8",   "Rle4"};
  return kNames[int(d)];
}

inline int BitsOf(Depth d) {
  switch (d) {
    case Depth::Pal1:
      return 1;
    case Depth::Pal2:
      return 2;
    case Depth::Pal4:
    case Depth::Rle4:
      return 4;
    case Depth::Pal8:
    case Depth::Rle8:
      return 8;
    case Depth::Rgb555:
    case Depth::Bf565:
      return 16;
    case Depth::Rgb24:
      return 24;
    default:
      return 32;
  }
}

inline bool IsIndexed(Depth d) { return BitsOf(d) <= 8; }

// A picture of random content for a depth: indices below the palette's size for indexed depths
// (with runs and zero stretches, so that RLE uses every mode), raw pixel values otherwise.
struct VariantPicture {
  Depth depth;
  int width, height;
  bool top_down;
  std::vector<Colour> palette;        // indexed depths
  std::vector<std::uint32_t> values;  // per pixel, top row first: an index or a raw value
};

inline VariantPicture MakeVariant(Depth depth, int width, int height, bool top_down,
                                  unsigned seed) {
  std::mt19937 random(seed);
  VariantPicture p{depth, width, height, top_down && depth != Depth::Rle8 && depth != Depth::Rle4,
                   {},    {}};
  const int bits = BitsOf(depth);
  if (IsIndexed(depth)) {
    const int colours = 1 << bits;
    for (int i = 0; i < colours; ++i) p.palette.push_back(random() & 0xFFFFFF);
    for (int y = 0; y < height; ++y) {
      // Some rows end early in zeros, some are all zeros, the rest runs and single pixels.
      const int kind = int(random() % 4);
      int x = 0;
      while (x < width) {
        const int run = kind == 0 ? 1 : 1 + int(random() % 5);
        const std::uint32_t value = (kind == 3 && x > width / 2) ? 0 : random() % colours;
        for (int i = 0; i < run && x < width; ++i, ++x) p.values.push_back(value);
      }
    }
  } else {
    for (int i = 0; i < width * height; ++i) {
      p.values.push_back(bits == 16   ? random() & 0xFFFF
                         : bits == 24 ? random() & 0xFFFFFF
                                      : random());
    }
  }
  return p;
}

namespace bmp_variants {

inline void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// One row of indices as RLE: encoded runs of equal indices, absolute runs for three or more
// single pixels, deltas over stretches of index 0, end of line when the rest is index 0.
inline void EncodeRleRow(const std::uint32_t* row, int width, bool four_bit,
                         std::vector<std::uint8_t>& out) {
  int end = width;
  while (end > 0 && row[end - 1] == 0) --end;
  int x = 0;
  while (x < end) {
    int run = 1;
    while (x + run < end && row[x + run] == row[x] && run < 255) ++run;
    if (row[x] == 0 && run >= 2) {
      out.insert(out.end(), {0, 2, std::uint8_t(run), 0});  // delta right by run
      x += run;
      continue;
    }
    if (run == 1) {
      int singles = 1;
      while (x + singles < end && singles < 254 &&
             (x + singles + 1 >= end || row[x + singles + 1] != row[x + singles])) {
        ++singles;
      }
      if (singles >= 3) {
        out.push_back(0);
        out.push_back(std::uint8_t(singles));
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < singles; ++i) {
          if (!four_bit) {
            bytes.push_back(std::uint8_t(row[x + i]));
          } else if (i % 2 == 0) {
            bytes.push_back(std::uint8_t(row[x + i] << 4));
          } else {
            bytes.back() |= std::uint8_t(row[x + i]);
          }
        }
        if (bytes.size() % 2) bytes.push_back(0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        x += singles;
        continue;
      }
    }
    out.push_back(std::uint8_t(run));
    out.push_back(four_bit ? std::uint8_t(row[x] << 4 | row[x]) : std::uint8_t(row[x]));
    x += run;
  }
}

}  // namespace bmp_variants

// The picture as a .bmp file.
inline std::vector<std::uint8_t> EncodeVariant(const VariantPicture& p) {
  using bmp_variants::Put;
  const int bits = BitsOf(p.depth);
  const bool rle = p.depth == Depth::Rle8 || p.depth == Depth::Rle4;
  const bool bitfields =
      p.depth == Depth::Bf565 || p.depth == Depth::Bf888 || p.depth == Depth::Bf101010;
  std::vector<std::uint32_t> masks;
  if (p.depth == Depth::Bf565) masks = {0xF800, 0x07E0, 0x001F};
  if (p.depth == Depth::Bf888) masks = {0xFF0000, 0xFF00, 0xFF};
  if (p.depth == Depth::Bf101010) masks = {0x3FF00000, 0x000FFC00, 0x000003FF};

  std::vector<std::uint8_t> data;
  if (rle) {
    for (int row = 0; row < p.height; ++row) {
      const int y = p.height - 1 - row;
      const std::uint32_t* values = p.values.data() + std::size_t(y) * p.width;
      bool rest_empty = true;
      for (int k = 0; k <= y && rest_empty; ++k) {
        for (int x = 0; x < p.width; ++x)
          rest_empty = rest_empty && p.values[std::size_t(k) * p.width + x] == 0;
      }
      if (rest_empty) break;  // the end of bitmap below covers the rows above
      bmp_variants::EncodeRleRow(values, p.width, p.depth == Depth::Rle4, data);
      data.insert(data.end(), {0, 0});  // end of line
    }
    data.insert(data.end(), {0, 1});  // end of bitmap
  } else {
    const std::size_t stride = ((std::size_t(p.width) * bits + 31) / 32) * 4;
    for (int row = 0; row < p.height; ++row) {
      const int y = p.top_down ? row : p.height - 1 - row;
      std::vector<std::uint8_t> bytes(stride, 0);
      for (int x = 0; x < p.width; ++x) {
        const std::uint32_t v = p.values[std::size_t(y) * p.width + x];
        if (bits < 8) {
          bytes[std::size_t(x * bits / 8)] |= std::uint8_t(v << (8 - bits - (x * bits) % 8));
        } else {
          for (int b = 0; b < bits / 8; ++b)
            bytes[std::size_t(x * bits / 8 + b)] = std::uint8_t(v >> (8 * b));
        }
      }
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
  }

  const std::uint32_t table = 4 * std::uint32_t(p.palette.size()) + 4 * std::uint32_t(masks.size());
  const std::uint32_t offset = 14 + 40 + table;
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put(out, offset + std::uint32_t(data.size()), 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, 40, 4);
  Put(out, std::uint32_t(p.width), 4);
  Put(out, std::uint32_t(p.top_down ? -p.height : p.height), 4);
  Put(out, 1, 2);
  Put(out, std::uint32_t(bits), 2);
  Put(out, rle ? (p.depth == Depth::Rle8 ? 1 : 2) : bitfields ? 3 : 0, 4);
  Put(out, rle ? std::uint32_t(data.size()) : 0, 4);
  Put(out, 3780, 4);
  Put(out, 3780, 4);
  Put(out, std::uint32_t(p.palette.size()), 4);
  Put(out, 0, 4);
  for (const std::uint32_t m : masks) Put(out, m, 4);
  for (const Colour c : p.palette) {
    out.push_back(std::uint8_t(c >> 16));
    out.push_back(std::uint8_t(c >> 8));
    out.push_back(std::uint8_t(c));
    out.push_back(0);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
