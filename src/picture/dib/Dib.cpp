#include "picture/dib/Dib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/PictureError.h"
#include "picture/dib/BitField.h"
#include "picture/dib/LittleEndian.h"
#include "picture/dib/Rle.h"

namespace {

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
}

// Rows that need converting pass through a scratch buffer of about this size; so do rows too
// short to be worth a read call each.
constexpr std::uint64_t kScratchBytes = 256 * 1024;
// Rows at least this long are read straight into the raster one call each.
constexpr std::uint64_t kDirectRowBytes = 4096;
// Top-down rows lie in the raster as in the file and are read in blocks of this size.
constexpr std::uint64_t kBlockBytes = 8 * 1024 * 1024;

// The raster row that the i-th row of the data lands in: the data runs bottom-up unless the
// header's height was negative (BITMAPINFOHEADER, "biHeight").
int RasterRow(const DibHeader& h, int i) { return h.top_down ? i : h.height - 1 - i; }

int RowsPerBlock(std::uint64_t bytes, std::uint64_t stride) {
  return int(std::clamp<std::uint64_t>(bytes / stride, 1, 1u << 30));
}

void Read(const ByteSource& bits, std::uint64_t offset, std::uint8_t* out, std::uint64_t count) {
  if (!bits.ReadAt(offset, out, std::size_t(count))) Invalid();
}

// Pixel data whose rows have the raster's own layout (indexed, 24-bit, 32-bit BI_RGB): the rows
// go from the source into their final place without another copy of the picture.
void ReadRowsAsTheyAre(const DibHeader& h, const ByteSource& bits, Raster& raster) {
  const std::uint64_t stride = h.Stride();
  if (h.top_down) {
    const int block = RowsPerBlock(kBlockBytes, stride);
    for (int i = 0; i < h.height; i += block) {
      const int n = std::min(block, h.height - i);
      Read(bits, std::uint64_t(i) * stride, raster.Row(i), std::uint64_t(n) * stride);
    }
  } else if (stride >= kDirectRowBytes) {
    for (int i = 0; i < h.height; ++i) {
      Read(bits, std::uint64_t(i) * stride, raster.Row(RasterRow(h, i)), stride);
    }
  } else {
    const int block = RowsPerBlock(kScratchBytes, stride);
    std::vector<std::uint8_t> scratch(std::size_t(stride) * std::size_t(block));
    for (int i = 0; i < h.height; i += block) {
      const int n = std::min(block, h.height - i);
      Read(bits, std::uint64_t(i) * stride, scratch.data(), std::uint64_t(n) * stride);
      for (int k = 0; k < n; ++k) {
        std::memcpy(raster.Row(RasterRow(h, i + k)), scratch.data() + std::size_t(k) * stride,
                    std::size_t(stride));
      }
    }
  }
}

// Pixel data that changes form on the way: each block of rows is read into a scratch buffer and
// `convert(source row, raster row)` writes the raster's row.
template <class Convert>
void ReadRowsConverted(const DibHeader& h, const ByteSource& bits, Raster& raster,
                       Convert convert) {
  const std::uint64_t stride = h.Stride();
  const int block = RowsPerBlock(kScratchBytes, stride);
  std::vector<std::uint8_t> scratch(std::size_t(stride) * std::size_t(block));
  for (int i = 0; i < h.height; i += block) {
    const int n = std::min(block, h.height - i);
    Read(bits, std::uint64_t(i) * stride, scratch.data(), std::uint64_t(n) * stride);
    for (int k = 0; k < n; ++k) {
      convert(scratch.data() + std::size_t(k) * stride, raster.Row(RasterRow(h, i + k)));
    }
  }
}

struct Channels {
  explicit Channels(const DibHeader& h)
      : red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]) {}
  BitField red, green, blue, alpha;
};

void Decode16(const DibHeader& h, const ByteSource& bits, Raster& raster) {
  const Channels c(h);
  const int width = h.width;
  ReadRowsConverted(h, bits, raster, [&](const std::uint8_t* in, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, in += 2, out += 3) {
      const std::uint32_t p = ReadU16(in);
      out[0] = c.blue(p);
      out[1] = c.green(p);
      out[2] = c.red(p);
    }
  });
}

void Decode32BitFields(const DibHeader& h, const ByteSource& bits, Raster& raster) {
  const Channels c(h);
  const int width = h.width;
  ReadRowsConverted(h, bits, raster, [&](const std::uint8_t* in, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      const std::uint32_t p = ReadU32(in);
      out[0] = c.blue(p);
      out[1] = c.green(p);
      out[2] = c.red(p);
      out[3] = c.alpha(p);
    }
  });
}

}  // namespace

Raster CreateRaster(int width, int height, RasterFormat format, const ReadLimits& limits) {
  const std::uint64_t stride = Raster::StrideFor(width, format);
  if (stride != 0 && std::uint64_t(height) > limits.max_raster_bytes / stride) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  return Raster::Create(width, height, format);
}

Raster DecodeDibBits(const DibHeader& h, const Raster::Palette& palette, const ByteSource& bits,
                     const ReadLimits& limits) {
  if (h.compression == DibCompression::Rle8 || h.compression == DibCompression::Rle4) {
    // A few bytes of RLE legally cover any picture (end-of-line, delta and end-of-bitmap skip
    // pixels), so the stream's length bounds nothing; it is walked once to check that it is
    // whole before the raster is claimed, within the memory budget like any other.
    const std::uint64_t length =
        h.image_size != 0 ? std::min<std::uint64_t>(h.image_size, bits.Size()) : bits.Size();
    if (!RleStreamIsWhole(bits, length, h)) Invalid();
    Raster raster = CreateRaster(h.width, h.height, h.Format(), limits);
    raster.Colours() = palette;
    if (!DecodeRle(bits, length, h, raster)) Invalid();
    return raster;
  }

  // Uncompressed data has one size: every row, padded, must be there before anything is
  // allocated for it. biSizeImage may be 0 for these and is not trusted when it isn't.
  const std::uint64_t stride = h.Stride();
  if (std::uint64_t(h.height) > bits.Size() / stride) Invalid();
  Raster raster = CreateRaster(h.width, h.height, h.Format(), limits);
  raster.Colours() = palette;
  const bool default_32 = h.masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
  const bool bgra_32 = h.masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  if (h.bit_count == 16) {
    Decode16(h, bits, raster);
  } else if (h.bit_count == 32 && h.compression == DibCompression::BitFields && !bgra_32 &&
             !default_32) {
    Decode32BitFields(h, bits, raster);
  } else {
    ReadRowsAsTheyAre(h, bits, raster);
    if (h.bit_count == 32 && h.compression == DibCompression::BitFields && default_32) {
      // Bit fields without an alpha mask: the fourth byte carries nothing.
      for (int y = 0; y < h.height; ++y) {
        std::uint8_t* row = raster.Row(y);
        for (int x = 0; x < h.width; ++x) row[4 * std::size_t(x) + 3] = 0;
      }
    }
  }
  return raster;
}

Raster DecodeDib(const ByteSource& header, const ByteSource& bits) {
  return DecodeDib(header, bits, ReadLimits{});
}

Raster DecodeDib(const ByteSource& header, const ByteSource& bits, const ReadLimits& limits) {
  const DibHeader h = ReadDibHeader(header);
  return DecodeDibBits(h, ReadColourTable(header, h, header.Size()), bits, limits);
}

Raster DecodePackedDib(const ByteSource& dib) { return DecodePackedDib(dib, ReadLimits{}); }

Raster DecodePackedDib(const ByteSource& dib, const ReadLimits& limits) {
  const DibHeader h = ReadDibHeader(dib);
  // The data follows the whole colour table the header declares, however few entries of it
  // are used.
  const std::uint64_t table_end = h.ColourTableEnd();
  if (table_end > dib.Size()) Invalid();
  const SubSource bits(dib, table_end, dib.Size() - table_end);
  return DecodeDibBits(h, ReadColourTable(dib, h, table_end), bits, limits);
}
