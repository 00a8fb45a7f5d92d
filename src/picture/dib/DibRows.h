#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/Raster.h"
#include "picture/dib/BitField.h"
#include "picture/dib/Dib.h"
#include "picture/dib/LittleEndian.h"

// Rows of 16-bit pixels and of 32-bit bit-field pixels turned into the bytes of the raster they
// decode into: blue, green, red for 16 bits (Bgr24), blue, green, red and alpha for 32 bits
// (Bgrx32), each channel scaled to 8 bits by its mask (BitField). The one home of that
// conversion, for the decoder that holds the picture and for the one that streams its rows.
class BitFieldRows {
 public:
  explicit BitFieldRows(const DibHeader& header)
      : width_(header.width),
        bit_count_(header.bit_count),
        red_(header.masks[0]),
        green_(header.masks[1]),
        blue_(header.masks[2]),
        alpha_(header.masks[3]) {}

  // One row of `width` stored pixels into 3 (16 bits) or 4 (32 bits) bytes a pixel.
  void operator()(const std::uint8_t* in, std::uint8_t* out) const {
    if (bit_count_ == 16) {
      const BitField::NarrowLookup red(red_), green(green_), blue(blue_);
      for (std::int64_t x = 0; x < width_; ++x, in += 2, out += 3) {
        const std::uint32_t p = ReadU16(in);
        out[0] = blue(p);
        out[1] = green(p);
        out[2] = red(p);
      }
    } else {
      for (std::int64_t x = 0; x < width_; ++x, in += 4, out += 4) {
        const std::uint32_t p = ReadU32(in);
        out[0] = blue_(p);
        out[1] = green_(p);
        out[2] = red_(p);
        out[3] = alpha_(p);
      }
    }
  }

 private:
  std::int64_t width_;
  int bit_count_;
  BitField red_, green_, blue_, alpha_;
};

// A DIB's pixel data decoded one row at a time into colours, for a reader that never holds the
// picture: the same header, colour table, bit fields and RLE walk as DecodeDibBits, and the
// colours a decoded raster's ReadRow gives, row by row.
class DibRowDecoder {
 public:
  using RowSink = std::function<void(std::int64_t y, const Colour* colours)>;

  // Checks what can be checked before the first row: uncompressed data must be there in full.
  // Raises PictureError("Bitmap image is not valid").
  // An RLE stream that skips more than `max_rle_skipped` pixels beyond as many as it codes is
  // refused here, the stream walked once first (see RleStreamIsWhole).
  DibRowDecoder(const DibHeader& header, const Raster::Palette& palette, const ByteSource& bits,
                std::uint64_t max_rle_skipped = ~std::uint64_t{0});

  const DibHeader& Header() const { return header_; }
  // Uncompressed rows can be read in either order; an RLE stream only from the bottom up.
  bool EitherOrder() const { return !IsRle(); }
  // The order the rows are stored in, the cheaper one to read.
  bool StoredBottomUp() const { return !header_.top_down; }

  // Calls sink(y, colours) once for every row, y counted from the top, with width colours:
  // the bottom row first when `bottom_up`, the top row first otherwise. Raises
  // PictureError("Bitmap image is not valid") when a read fails or an RLE stream turns out not
  // to be whole, possibly after some rows went out; an exception from the sink travels on.
  void Decode(bool bottom_up, const RowSink& sink) const;

  // A few consecutive rows of uncompressed data (EitherOrder), read in one go; any number of
  // blocks may read the same decoder's rows at once, from different threads.
  class Block {
   public:
    // Room for `max_rows` rows at a time.
    Block(const DibRowDecoder& rows, std::int64_t max_rows);
    // Reads rows [first, first + count) of the picture, counted from the top.
    // Raises PictureError("Bitmap image is not valid") when the data can't be read.
    void Read(std::int64_t first, std::int64_t count);
    // Row y of those read, as blue, green, red byte triples, for 24- and 16-bit pixels;
    // nullptr for other depths.
    const std::uint8_t* Bgr(std::int64_t y);
    // Row y of those read as colours, for any depth.
    const Colour* Colours(std::int64_t y);

   private:
    const std::uint8_t* Stored(std::int64_t y) const;

    const DibRowDecoder& rows_;
    BitFieldRows bit_fields_;
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    std::vector<std::uint8_t> stored_;
    std::vector<std::uint8_t> converted_;  // a row of bit-field pixels as the raster has it
    std::vector<Colour> colours_;
  };

 private:
  bool IsRle() const {
    return header_.compression == DibCompression::Rle8 ||
           header_.compression == DibCompression::Rle4;
  }
  void DecodeUncompressed(bool bottom_up, const RowSink& sink) const;
  void DecodeRle(const RowSink& sink) const;
  // The bytes of an RLE stream: biSizeImage where it is given and within the file.
  std::uint64_t RleLength() const;

  DibHeader header_;
  Raster::Palette palette_;
  const ByteSource& bits_;
};
