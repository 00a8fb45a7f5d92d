#pragma once

// A small writer of bitmap and icon files for the tests: each test builds the exact bytes it
// needs, field by field, so a fixture shows its fault in a few lines.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/PixelSource.h"
#include "picture/PictureError.h"

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A DIB as its fields: what the header says and what follows it.
struct DibSpec {
  std::uint32_t header_size = 40;  // 12 (core), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: top-down
  unsigned planes = 1;
  unsigned bit_count = 24;
  std::uint32_t compression = 0;  // BI_RGB 0, RLE8 1, RLE4 2, BITFIELDS 3, ALPHABITFIELDS 6
  std::uint32_t image_size = 0;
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
    PutU32(b, 2835);  // 72 dpi
    PutU32(b, 2835);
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

// BITMAPFILEHEADER + DIB; `gap` bytes between the colour table and the pixel data.
inline Bytes BmpFile(const DibSpec& s, std::size_t gap = 0) {
  const Bytes info = InfoBytes(s);
  const std::uint32_t offset = std::uint32_t(14 + info.size() + gap);
  Bytes b = {'B', 'M'};
  PutU32(b, offset + std::uint32_t(s.bits.size()));
  PutU32(b, 0);
  PutU32(b, offset);
  Append(b, info);
  b.resize(offset, 0);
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

// A PNG chunk (the PNG standard, "Chunk layout"): big-endian length, type, data and the CRC-32
// of type and data, computed bit by bit; `length` overrides the declared length and `crc_xor`
// spoils the CRC.
inline Bytes PngChunk(const std::string& type, const Bytes& data, std::uint32_t crc_xor = 0,
                      std::optional<std::uint32_t> length = std::nullopt) {
  Bytes b;
  const std::uint32_t declared = length.value_or(std::uint32_t(data.size()));
  for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(declared >> (8 * i)));
  Append(b, Bytes(type.begin(), type.end()));
  Append(b, data);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 4; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc = ~crc ^ crc_xor;
  for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(crc >> (8 * i)));
  return b;
}

// The PNG signature and the IHDR chunk of an 8-bit RGBA picture.
inline Bytes PngHead(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  for (const std::uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) header.push_back(std::uint8_t(v >> (8 * i)));
  Append(header, {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, not interlaced
  Append(png, PngChunk("IHDR", header));
  return png;
}

// One image of an icon: its directory bytes and its data.
struct IconImage {
  int width;  // 256 is written as 0
  int height;
  Bytes data;
  unsigned bit_count = 0;  // wBitCount, informative only
};

// ICONDIR + entries; `type` 1 for icons.
inline Bytes IcoFile(const std::vector<IconImage>& images, unsigned type = 1) {
  Bytes b;
  PutU16(b, 0);
  PutU16(b, type);
  PutU16(b, unsigned(images.size()));
  std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
  for (const IconImage& i : images) {
    b.push_back(std::uint8_t(i.width & 0xFF));
    b.push_back(std::uint8_t(i.height & 0xFF));
    b.push_back(0);
    b.push_back(0);
    PutU16(b, 1);
    PutU16(b, i.bit_count);
    PutU32(b, std::uint32_t(i.data.size()));
    PutU32(b, offset);
    offset += std::uint32_t(i.data.size());
  }
  for (const IconImage& i : images) Append(b, i.data);
  return b;
}

// The DIB of an icon image: header with the doubled height, colour rows, AND-mask rows (both
// listed top row first).
inline Bytes IconDib(int width, int height, unsigned bit_count, const std::vector<Colour>& palette,
                     const std::vector<std::vector<std::uint32_t>>& colour_rows,
                     const std::vector<std::vector<std::uint32_t>>& mask_rows) {
  DibSpec s;
  s.width = width;
  s.height = 2 * height;
  s.bit_count = bit_count;
  s.palette = palette;
  s.colours_used = std::uint32_t(palette.size());
  s.bits = PackRows(colour_rows, int(bit_count));
  Append(s.bits, PackRows(mask_rows, 1));
  return PackedDib(s);
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The message a load raises, or "(loaded)" when it raises none.
inline std::string ErrorOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const PictureError& error) {
    return error.what();
  }
  return "(loaded)";
}
