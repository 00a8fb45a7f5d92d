#include "picture/dib/DibRows.h"

#include <algorithm>

#include "picture/PictureError.h"
#include "picture/dib/LittleEndian.h"
#include "picture/dib/Rle.h"

namespace {

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
}

// Rows are read from the file in blocks of about this size.
constexpr std::uint64_t kBlockBytes = 256 * 1024;

// 32-bit pixels whose bit fields are the plain blue, green, red bytes: read as they are.
bool PlainBytes32(const DibHeader& h) {
  return h.compression != DibCompression::BitFields ||
         (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF);
}

}  // namespace

DibRowDecoder::DibRowDecoder(const DibHeader& header, const Raster::Palette& palette,
                             const ByteSource& bits, std::uint64_t max_rle_skipped)
    : header_(header), palette_(palette), bits_(bits) {
  // Uncompressed data has one size, and every row of it must be there (as DecodeDibBits has
  // it); an RLE stream is found whole or not only by walking it, which Decode does, and once
  // before that where what it may skip is limited.
  if (!IsRle() && std::uint64_t(header_.height) > bits_.Size() / header_.Stride()) Invalid();
  if (IsRle() && max_rle_skipped != ~std::uint64_t{0} &&
      !RleStreamIsWhole(bits_, RleLength(), header_, max_rle_skipped)) {
    Invalid();
  }
}

void DibRowDecoder::Decode(bool bottom_up, const RowSink& sink) const {
  if (IsRle()) {
    DecodeRle(sink);  // RLE streams run from the bottom up, and cannot be stored otherwise
  } else {
    DecodeUncompressed(bottom_up, sink);
  }
}

void DibRowDecoder::DecodeUncompressed(bool bottom_up, const RowSink& sink) const {
  const std::int64_t height = header_.height;
  const std::int64_t block_rows = std::int64_t(
      std::clamp<std::uint64_t>(kBlockBytes / header_.Stride(), 1, std::uint64_t(height)));
  Block block(*this, block_rows);
  for (std::int64_t done = 0; done < height; done += block_rows) {
    const std::int64_t n = std::min(block_rows, height - done);
    // The rows [first, first + n) of the picture, handed out in the order asked for.
    const std::int64_t first = bottom_up ? height - done - n : done;
    block.Read(first, n);
    for (std::int64_t k = 0; k < n; ++k) {
      const std::int64_t y = bottom_up ? first + n - 1 - k : first + k;
      sink(y, block.Colours(y));
    }
  }
}

std::uint64_t DibRowDecoder::RleLength() const {
  return header_.image_size != 0 ? std::min<std::uint64_t>(header_.image_size, bits_.Size())
                                 : bits_.Size();
}

void DibRowDecoder::DecodeRle(const RowSink& sink) const {
  const std::uint64_t length = RleLength();
  std::vector<Colour> colours(std::size_t(header_.width));
  const std::int64_t width = header_.width;
  const bool whole =
      DecodeRleRows(bits_, length, header_, [&](std::int64_t y, const std::uint8_t* indices) {
        for (std::int64_t x = 0; x < width; ++x) colours[std::size_t(x)] = palette_[indices[x]];
        sink(y, colours.data());
      });
  if (!whole) Invalid();
}

DibRowDecoder::Block::Block(const DibRowDecoder& rows, std::int64_t max_rows)
    : rows_(rows),
      bit_fields_(rows.header_),
      stored_(std::size_t(rows.header_.Stride() * std::uint64_t(max_rows))),
      colours_(std::size_t(rows.header_.width)) {
  const int bits = rows.header_.bit_count;
  if (bits == 16 || (bits == 32 && !PlainBytes32(rows.header_))) {
    converted_.resize(std::size_t(rows.header_.width) * std::size_t(bits == 16 ? 3 : 4));
  }
}

void DibRowDecoder::Block::Read(std::int64_t first, std::int64_t count) {
  const DibHeader& h = rows_.header_;
  const std::uint64_t stride = h.Stride();
  // The i-th stored row is picture row y: stored bottom-up unless the header says top-down.
  // The rows asked for are stored consecutively, from the lower stored index of the two ends.
  const std::int64_t stored_first = h.top_down ? first : h.height - first - count;
  if (!rows_.bits_.ReadAt(std::uint64_t(stored_first) * stride, stored_.data(),
                          std::size_t(std::uint64_t(count) * stride))) {
    Invalid();
  }
  first_ = first;
  count_ = count;
}

const std::uint8_t* DibRowDecoder::Block::Stored(std::int64_t y) const {
  const std::int64_t k = rows_.header_.top_down ? y - first_ : first_ + count_ - 1 - y;
  return stored_.data() + std::size_t(std::uint64_t(k) * rows_.header_.Stride());
}

const std::uint8_t* DibRowDecoder::Block::Bgr(std::int64_t y) {
  switch (rows_.header_.bit_count) {
    case 24:
      return Stored(y);
    case 16:
      bit_fields_(Stored(y), converted_.data());
      return converted_.data();
    default:
      return nullptr;
  }
}

// One row as colours, as DecodeDibBits lays it into a raster and the raster's ReadRow reads it
// back: indices (most significant bits first) through the colour table, 16 bits and 32-bit bit
// fields through their masks, 24 and 32 bits as blue, green, red bytes.
const Colour* DibRowDecoder::Block::Colours(std::int64_t y) {
  const DibHeader& h = rows_.header_;
  const std::int64_t width = h.width;
  const std::uint8_t* in = Stored(y);
  Colour* out = colours_.data();
  switch (h.bit_count) {
    case 1:
    case 2:
    case 4:
    case 8: {
      const int bits = h.bit_count;
      const int per_byte = 8 / bits;
      const unsigned mask = (1u << bits) - 1;
      const Raster::Palette& palette = rows_.palette_;
      for (std::int64_t x = 0; x < width; ++x) {
        const int shift = 8 - bits * int(x % per_byte + 1);
        out[x] = palette[(in[x / per_byte] >> shift) & mask];
      }
      break;
    }
    case 16:
    case 24: {
      const std::uint8_t* bgr = Bgr(y);
      for (std::int64_t x = 0; x < width; ++x, bgr += 3)
        out[x] = MakeColour(bgr[2], bgr[1], bgr[0]);
      break;
    }
    default:  // 32
      if (!PlainBytes32(h)) {
        bit_fields_(in, converted_.data());
        in = converted_.data();
      }
      for (std::int64_t x = 0; x < width; ++x, in += 4) out[x] = MakeColour(in[2], in[1], in[0]);
      break;
  }
  return out;
}
