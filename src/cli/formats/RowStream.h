#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "measure/Luma.h"
#include "picture/dib/DibRows.h"

// `count` colours from three bytes a pixel in `order`.
inline void ColoursOfPacked(const std::uint8_t* packed, ChannelOrder order, std::size_t count,
                            Colour* colours) {
  const bool bgr = order == ChannelOrder::Bgr;
  for (std::size_t x = 0; x < count; ++x, packed += 3) {
    colours[x] = bgr ? MakeColour(packed[2], packed[1], packed[0])
                     : MakeColour(packed[0], packed[1], packed[2]);
  }
}

// Reads a picture's rows a block at a time, in any order; each thread keeps a cursor of its own.
class RowBlockCursor {
 public:
  virtual ~RowBlockCursor() = default;
  // Reads rows [first, first + count), counted from the top; count is at most the cursor's
  // room. Raises PictureError for a file found broken.
  virtual void Read(std::int64_t first, std::int64_t count) = 0;
  // Row y of those last read; valid until the next call.
  virtual BlockRow Row(std::int64_t y) = 0;
};

// A picture read a row at a time and never held: bitmaps (any depth and compression), PNG
// files that are not interlaced, netpbm files, baseline and progressive JPEG, and TIFF files in
// strips. The rows' colours are those the loaded picture gives.
class RowStream {
 public:
  using RowSink = DibRowDecoder::RowSink;
  virtual ~RowStream() = default;

  virtual std::int64_t Width() const = 0;
  virtual std::int64_t Height() const = 0;
  // The orders it can hand its rows out in, and the one that reads the file front to back.
  virtual bool CanGoDown() const = 0;
  virtual bool CanGoUp() const = 0;
  virtual bool PrefersUp() const = 0;
  // Calls sink(y, colours) once for every row, bottom row first when `bottom_up` (which must
  // be an order it can go in). Raises PictureError for a file found broken on the way.
  virtual void Decode(bool bottom_up, const RowSink& sink) const = 0;

  // Streams whose rows can also be read in any order, a block at a time, from several threads
  // at once (uncompressed bitmaps, raw netpbm) say how many bytes of the file a row takes, and
  // give each thread a cursor with room for `max_rows` rows. 0 and nullptr for others.
  virtual std::uint64_t BlockRowBytes() const { return 0; }
  virtual std::unique_ptr<RowBlockCursor> NewCursor(std::int64_t /*max_rows*/) const {
    return nullptr;
  }
  // Whether a cursor's rows are the bytes it read, packed, and so stay valid until its next
  // Read rather than only until the next Row: a whole block of them can then be measured where
  // the cursor keeps it.
  virtual bool BlockRowsStay() const { return false; }
};

// A stream whose rows come from the top only, as the decoding libraries hand them out.
class TopDownRowStream : public RowStream {
 public:
  bool CanGoDown() const final { return true; }
  bool CanGoUp() const final { return false; }
  bool PrefersUp() const final { return false; }
};

// A bitmap (any depth and compression) as a row stream, rows read in any order where it is
// uncompressed. Raises PictureError as loading a .bmp file would.
std::unique_ptr<RowStream> OpenBmpRows(const std::string& path);

// A netpbm file (PBM, PGM, PPM, PAM) as a row stream. Raises PictureError("Netpbm image is not
// valid") for a broken header or a raster the file is too short for.
std::unique_ptr<RowStream> OpenNetpbmRows(const std::string& path);

// A JPEG as a row stream, from the top. Raises PictureError("JPEG image is not valid: ...") for
// a header the library refuses, and for a CMYK file.
std::unique_ptr<RowStream> OpenJpegRows(const std::string& path);

// A TIFF as a row stream, from the top, when its layout is read as stored (chunky 8- or 16-bit
// grey or RGB in strips, see ReadTiff); nullptr for the others, which are loaded. Raises
// PictureError("TIFF image is not valid: ...") for a file the library can't open.
std::unique_ptr<RowStream> OpenTiffRows(const std::string& path);

// A PNG as a row stream; nullptr for an interlaced one, whose rows come out of order.
std::unique_ptr<RowStream> OpenPngRows(const std::string& path);
