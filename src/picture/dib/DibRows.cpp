#include "picture/dib/DibRows.h"

#include <algorithm>
#include <vector>

#include "picture/PictureError.h"
#include "picture/dib/BitField.h"
#include "picture/dib/LittleEndian.h"
#include "picture/dib/Rle.h"

namespace {

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
}

// Rows are read from the file in blocks of about this size.
constexpr std::uint64_t kBlockBytes = 256 * 1024;

// One stored row of pixel data as colours, as DecodeDibBits lays it into a raster and the
// raster's ReadRow reads it back: indices (most significant bits first) through the colour
// table, 16 bits and 32-bit bit fields through their masks scaled to 8 bits, 24 and 32 bits
// as blue, green, red bytes.
class RowConverter {
 public:
  explicit RowConverter(const DibHeader& h, const Raster::Palette& palette)
      : h_(h),
        palette_(palette),
        red_(h.masks[0]),
        green_(h.masks[1]),
        blue_(h.masks[2]),
        bytes_32_(h.bit_count == 32 &&
                  (h.compression != DibCompression::BitFields ||
                   (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF))) {}

  void operator()(const std::uint8_t* in, Colour* out) const {
    const std::int64_t width = h_.width;
    switch (h_.bit_count) {
      case 1:
      case 2:
      case 4:
      case 8: {
        const int bits = h_.bit_count;
        const int per_byte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (std::int64_t x = 0; x < width; ++x) {
          const int shift = 8 - bits * int(x % per_byte + 1);
          out[x] = palette_[(in[x / per_byte] >> shift) & mask];
        }
        break;
      }
      case 16:
        for (std::int64_t x = 0; x < width; ++x) {
          const std::uint32_t p = ReadU16(in + 2 * x);
          out[x] = MakeColour(red_(p), green_(p), blue_(p));
        }
        break;
      case 24:
        for (std::int64_t x = 0; x < width; ++x) {
          out[x] = MakeColour(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        }
        break;
      default:  // 32
        if (bytes_32_) {
          for (std::int64_t x = 0; x < width; ++x) {
            out[x] = MakeColour(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
          }
        } else {
          for (std::int64_t x = 0; x < width; ++x) {
            const std::uint32_t p = ReadU32(in + 4 * x);
            out[x] = MakeColour(red_(p), green_(p), blue_(p));
          }
        }
        break;
    }
  }

 private:
  const DibHeader& h_;
  const Raster::Palette& palette_;
  BitField red_, green_, blue_;
  bool bytes_32_;
};

}  // namespace

DibRowDecoder::DibRowDecoder(const DibHeader& header, const Raster::Palette& palette,
                             const ByteSource& bits)
    : header_(header), palette_(palette), bits_(bits) {
  // Uncompressed data has one size, and every row of it must be there (as DecodeDibBits has
  // it); an RLE stream is found whole or not only by walking it, which Decode does.
  if (!IsRle() && std::uint64_t(header_.height) > bits_.Size() / header_.Stride()) Invalid();
}

void DibRowDecoder::Decode(bool bottom_up, const RowSink& sink) const {
  if (IsRle()) {
    DecodeRle(sink);  // RLE streams run from the bottom up, and cannot be stored otherwise
  } else {
    DecodeUncompressed(bottom_up, sink);
  }
}

void DibRowDecoder::DecodeUncompressed(bool bottom_up, const RowSink& sink) const {
  const RowConverter convert(header_, palette_);
  const std::uint64_t stride = header_.Stride();
  const std::int64_t height = header_.height;
  const std::int64_t block =
      std::int64_t(std::clamp<std::uint64_t>(kBlockBytes / stride, 1, std::uint64_t(height)));
  std::vector<std::uint8_t> bytes(std::size_t(stride * std::uint64_t(block)));
  std::vector<Colour> colours(std::size_t(header_.width));
  // The i-th stored row is picture row y: stored bottom-up unless the header says top-down.
  const auto stored_index = [&](std::int64_t y) { return header_.top_down ? y : height - 1 - y; };
  for (std::int64_t done = 0; done < height; done += block) {
    const std::int64_t n = std::min(block, height - done);
    // The rows [first, first + n) of the picture, in the order asked for.
    const std::int64_t first = bottom_up ? height - done - n : done;
    // Stored consecutively: from the lower stored index of the two ends.
    const std::int64_t stored_first = std::min(stored_index(first), stored_index(first + n - 1));
    if (!bits_.ReadAt(std::uint64_t(stored_first) * stride, bytes.data(),
                      std::size_t(std::uint64_t(n) * stride))) {
      Invalid();
    }
    for (std::int64_t k = 0; k < n; ++k) {
      const std::int64_t y = bottom_up ? first + n - 1 - k : first + k;
      convert(bytes.data() + std::size_t(std::uint64_t(stored_index(y) - stored_first) * stride),
              colours.data());
      sink(y, colours.data());
    }
  }
}

void DibRowDecoder::DecodeRle(const RowSink& sink) const {
  const std::uint64_t length = header_.image_size != 0
                                   ? std::min<std::uint64_t>(header_.image_size, bits_.Size())
                                   : bits_.Size();
  std::vector<Colour> colours(std::size_t(header_.width));
  const std::int64_t width = header_.width;
  const bool whole =
      DecodeRleRows(bits_, length, header_, [&](std::int64_t y, const std::uint8_t* indices) {
        for (std::int64_t x = 0; x < width; ++x) colours[std::size_t(x)] = palette_[indices[x]];
        sink(y, colours.data());
      });
  if (!whole) Invalid();
}
