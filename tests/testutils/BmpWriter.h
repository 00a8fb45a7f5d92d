#pragma once

// Bitmap files made by the tests themselves: a DIB field by field (DibSpec), so that a fixture
// shows its fault in a few lines, or a picture given as colours (TestPicture) written as a
// 24-bit or a palette bitmap.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "measure/PixelSource.h"
#include "testutils/ByteWriter.h"

namespace testutils {

// A DIB as its fields: what the header says and what follows it.
struct DibSpec {
  std::uint32_t header_size = 40;  // 12 (core), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: top-down
  unsigned planes = 1;
  unsigned bit_count = 24;
  std::uint32_t compression = 0;  // BI_RGB 0, RLE8 1, RLE4 2, BITFIELDS 3, ALPHABITFIELDS 6
  std::uint32_t image_size = 0;
  std::uint32_t pixels_per_metre = 2835;  // across and down; 2835 is 72 dpi
  std::uint32_t colours_used = 0;
  // Written into the header when it has room (52: three, 56 and up: four); otherwise the
  // first `masks_after` of them follow the header.
  std::array<std::uint32_t, 4> masks{};
  int masks_after = 0;
  std::vector<Colour> palette;  // written as RGBQUADs (RGBTRIPLEs after a core header)
  Bytes bits;                   // the pixel data
};

// The BITMAPINFO: header, masks that follow it, colour table.
inline Bytes InfoBytes(const DibSpec& s) {
  Bytes b;
  PutU32(b, s.header_size);
  if (s.header_size == 12) {
    PutU16(b, unsigned(s.width));
    PutU16(b, unsigned(s.height));
    PutU16(b, s.planes);
    PutU16(b, s.bit_count);
  } else {
    PutU32(b, std::uint32_t(s.width));
    PutU32(b, std::uint32_t(s.height));
    PutU16(b, s.planes);
    PutU16(b, s.bit_count);
    PutU32(b, s.compression);
    PutU32(b, s.image_size);
    PutU32(b, s.pixels_per_metre);
    PutU32(b, s.pixels_per_metre);
    PutU32(b, s.colours_used);
    PutU32(b, 0);
    if (s.header_size >= 52) {
      for (int i = 0; i < (s.header_size >= 56 ? 4 : 3); ++i) PutU32(b, s.masks[i]);
    }
    b.resize(s.header_size, 0);  // the rest of V4/V5, or an OS/2 2.x header cut short
  }
  for (int i = 0; i < s.masks_after; ++i) PutU32(b, s.masks[i]);
  for (Colour c : s.palette) {
    b.push_back(std::uint8_t(c >> 16));
    b.push_back(std::uint8_t(c >> 8));
    b.push_back(std::uint8_t(c));
    if (s.header_size != 12) b.push_back(0);
  }
  return b;
}

inline Bytes PackedDib(const DibSpec& s) {
  Bytes b = InfoBytes(s);
  Append(b, s.bits);
  return b;
}

// BITMAPFILEHEADER + BITMAPINFO for `bits_size` bytes of pixel data that follow, `gap` bytes
// after the colour table: the start of a file whose rows are written after it, for a picture
// too large to hold (the spec's own `bits` are not written).
inline Bytes BmpHeaders(const DibSpec& s, std::size_t bits_size, std::size_t gap = 0) {
  const Bytes info = InfoBytes(s);
  const std::uint32_t offset = std::uint32_t(14 + info.size() + gap);
  Bytes b = {'B', 'M'};
  PutU32(b, offset + std::uint32_t(bits_size));
  PutU32(b, 0);
  PutU32(b, offset);
  Append(b, info);
  b.resize(offset, 0);
  return b;
}

// BITMAPFILEHEADER + DIB; `gap` bytes between the colour table and the pixel data.
inline Bytes BmpFile(const DibSpec& s, std::size_t gap = 0) {
  Bytes b = BmpHeaders(s, s.bits.size(), gap);
  Append(b, s.bits);
  return b;
}

// Rows of pixel values, listed top row first, packed as a DIB stores them: `bits` per value
// (indices most significant first; 16 and 32 bits little-endian; 24 bits as blue, green, red
// of a 0xRRGGBB value), each row padded to 4 bytes, bottom row first unless `top_down`.
inline Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& rows, int bits,
                      bool top_down = false) {
  Bytes out;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& row = rows[top_down ? k : rows.size() - 1 - k];
    Bytes r((row.size() * bits + 31) / 32 * 4, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      const std::uint32_t v = row[x];
      if (bits < 8) {
        const std::size_t bit = x * bits;
        r[bit / 8] |= std::uint8_t(v << (8 - bits - bit % 8));
      } else {
        for (int i = 0; i < bits / 8; ++i) r[x * (bits / 8) + i] = std::uint8_t(v >> (8 * i));
      }
    }
    Append(out, r);
  }
  return out;
}

// A picture as colours, row by row from the top.
struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;

  TestPicture(int w, int h, Colour fill = 0)
      : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Colour& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
};

enum class BmpLayout { Rgb24, Palette8, Palette1 };

// The picture as a BITMAPINFOHEADER bitmap, BI_RGB: 24 bits per pixel, or a palette of the
// picture's colours in the order they first appear.
inline Bytes EncodeBmp(const TestPicture& picture, BmpLayout layout, bool top_down = false) {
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
  std::vector<std::vector<std::uint32_t>> rows(std::size_t(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Colour c = picture.pixels[std::size_t(y) * picture.width + x] & 0xFFFFFF;
      if (layout == BmpLayout::Rgb24) {
        rows[y].push_back(((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16));  // 0xRRGGBB
      } else {
        std::uint32_t index = 0;
        while (palette[index] != c) ++index;
        rows[y].push_back(index);
      }
    }
  }
  DibSpec s;
  s.width = picture.width;
  s.height = top_down ? -picture.height : picture.height;
  s.bit_count = layout == BmpLayout::Rgb24 ? 24 : layout == BmpLayout::Palette8 ? 8 : 1;
  s.palette = palette;
  s.colours_used = std::uint32_t(palette.size());
  s.bits = PackRows(rows, int(s.bit_count), top_down);
  s.image_size = std::uint32_t(s.bits.size());
  return BmpFile(s);
}

}  // namespace testutils
