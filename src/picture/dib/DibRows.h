#pragma once

#include <cstdint>
#include <functional>

#include "picture/ByteSource.h"
#include "picture/Raster.h"
#include "picture/dib/Dib.h"

// A DIB's pixel data decoded one row at a time into colours, for a reader that never holds the
// picture: the same header, colour table, bit fields and RLE walk as DecodeDibBits, and the
// colours a decoded raster's ReadRow gives, row by row.
class DibRowDecoder {
 public:
  using RowSink = std::function<void(std::int64_t y, const Colour* colours)>;

  // Checks what can be checked before the first row: uncompressed data must be there in full.
  // Raises PictureError("Bitmap image is not valid").
  DibRowDecoder(const DibHeader& header, const Raster::Palette& palette, const ByteSource& bits);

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

 private:
  bool IsRle() const {
    return header_.compression == DibCompression::Rle8 ||
           header_.compression == DibCompression::Rle4;
  }
  void DecodeUncompressed(bool bottom_up, const RowSink& sink) const;
  void DecodeRle(const RowSink& sink) const;

  DibHeader header_;
  Raster::Palette palette_;
  const ByteSource& bits_;
};
