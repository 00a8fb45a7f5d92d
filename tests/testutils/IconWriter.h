#pragma once

// Icon files made by the tests themselves, and the PNG pieces of their Vista-style entries.

#include <optional>
#include <string>
#include <vector>

#include "measure/PixelSource.h"
#include "testutils/BmpWriter.h"
#include "testutils/ByteWriter.h"

namespace testutils {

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

// A PNG chunk (the PNG standard, "Chunk layout"): big-endian length, type, data and the CRC-32
// of type and data, computed bit by bit; `length` overrides the declared length and `crc_xor`
// spoils the CRC.
inline Bytes PngChunk(const std::string& type, const Bytes& data, std::uint32_t crc_xor = 0,
                      std::optional<std::uint32_t> length = std::nullopt) {
  Bytes b;
  PutU32BigEndian(b, length.value_or(std::uint32_t(data.size())));
  Append(b, Bytes(type.begin(), type.end()));
  Append(b, data);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 4; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  PutU32BigEndian(b, ~crc ^ crc_xor);
  return b;
}

// The PNG signature and the IHDR chunk of an 8-bit RGBA picture.
inline Bytes PngHead(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutU32BigEndian(header, width);
  PutU32BigEndian(header, height);
  Append(header, {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, not interlaced
  Append(png, PngChunk("IHDR", header));
  return png;
}

}  // namespace testutils
