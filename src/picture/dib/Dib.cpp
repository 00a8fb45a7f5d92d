#include "picture/dib/Dib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/PictureError.h"
#include "picture/dib/DibRows.h"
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
    if (!RleStreamIsWhole(bits, length, h, limits.max_rle_skipped_pixels)) Invalid();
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
  if (h.bit_count == 16 || (h.bit_count == 32 && h.compression == DibCompression::BitFields &&
                            !bgra_32 && !default_32)) {
    // 16 bits become Bgr24, other 32-bit bit fields Bgrx32 with their alpha.
    ReadRowsConverted(h, bits, raster, BitFieldRows(h));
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

namespace {

int Picked(std::int64_t j, std::int64_t n, std::int64_t full) {
  return int((2 * j + 1) * full / (2 * n));
}

// The pixel data of a reduced DIB, made on demand from the full one: data row i is the
// source's data row Picked(i), and in it pixel x is the source's pixel Picked(x), bits and all.
// The decoder reads it like any other pixel data, so every bit depth and form decodes as usual.
class PickedPixels final : public ByteSource {
 public:
  PickedPixels(const DibHeader& full, const DibHeader& reduced, const ByteSource& bits)
      : full_(full),
        reduced_(reduced),
        bits_(bits),
        source_row_(std::size_t(full.Stride())),
        row_(std::size_t(reduced.Stride())) {}

  std::uint64_t Size() const override { return reduced_.Stride() * std::uint64_t(reduced_.height); }

  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const override {
    if (!Holds(offset, count)) return false;
    const std::uint64_t stride = reduced_.Stride();
    auto* to = static_cast<std::uint8_t*>(out);
    while (count > 0) {
      const int row = int(offset / stride);
      const std::size_t within = std::size_t(offset % stride);
      if (!MakeRow(row)) return false;
      const std::size_t n = std::min<std::size_t>(count, std::size_t(stride) - within);
      std::memcpy(to, row_.data() + within, n);
      to += n;
      offset += n;
      count -= n;
    }
    return true;
  }

 private:
  bool MakeRow(int row) const {
    if (row == made_) return true;
    const std::uint64_t source = std::uint64_t(Picked(row, reduced_.height, full_.height));
    if (!bits_.ReadAt(source * full_.Stride(), source_row_.data(), source_row_.size())) {
      return false;
    }
    std::fill(row_.begin(), row_.end(), 0);
    const int bits = full_.bit_count;
    for (int x = 0; x < reduced_.width; ++x) {
      const std::size_t from = std::size_t(Picked(x, reduced_.width, full_.width));
      if (bits >= 8) {
        const std::size_t bytes = std::size_t(bits / 8);
        std::memcpy(row_.data() + std::size_t(x) * bytes, source_row_.data() + from * bytes, bytes);
      } else {
        // Indices packed most significant bits first.
        const std::size_t per_byte = std::size_t(8 / bits);
        const unsigned mask = (1u << bits) - 1;
        const unsigned shift_from = unsigned(8 - bits * int(from % per_byte + 1));
        const unsigned value = (source_row_[from / per_byte] >> shift_from) & mask;
        const unsigned shift_to = unsigned(8 - bits * int(std::size_t(x) % per_byte + 1));
        row_[std::size_t(x) / per_byte] |= std::uint8_t(value << shift_to);
      }
    }
    made_ = row;
    return true;
  }

  const DibHeader& full_;
  const DibHeader& reduced_;
  const ByteSource& bits_;
  mutable std::vector<std::uint8_t> source_row_;
  mutable std::vector<std::uint8_t> row_;
  mutable int made_ = -1;
};

}  // namespace

Raster DecodeDibBitsReduced(const DibHeader& h, const Raster::Palette& palette,
                            const ByteSource& bits, PictureSize size, const ReadLimits& limits) {
  const int width = std::clamp(size.width, 1, h.width);
  const int height = std::clamp(size.height, 1, h.height);
  if (width == h.width && height == h.height) return DecodeDibBits(h, palette, bits, limits);

  if (h.compression == DibCompression::Rle8 || h.compression == DibCompression::Rle4) {
    const std::uint64_t length =
        h.image_size != 0 ? std::min<std::uint64_t>(h.image_size, bits.Size()) : bits.Size();
    Raster raster = CreateRaster(width, height, h.Format(), limits);
    raster.Colours() = palette;
    if (!DecodeRleReduced(bits, length, h, raster)) Invalid();
    return raster;
  }

  // As for the whole picture, every row must be there, picked or not.
  if (std::uint64_t(h.height) > bits.Size() / h.Stride()) Invalid();
  DibHeader reduced = h;
  reduced.width = width;
  reduced.height = height;
  const PickedPixels picked(h, reduced, bits);
  return DecodeDibBits(reduced, palette, picked, limits);
}
