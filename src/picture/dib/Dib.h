#pragma once

#include <array>
#include <cstdint>

#include "measure/Psnr.h"
#include "picture/ByteSource.h"
#include "picture/PictureSize.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// Decoding of device-independent bitmaps, shared by the bitmap reader, the icon reader and the
// metafile player's bitmap records.
//
// `header` holds the BITMAPINFO: any header version (core, OS/2 2.x, info, V2 to V5) with its
// bit masks and colour table; `bits` holds the pixel data. Raises
// PictureError("Bitmap image is not valid") for a DIB it can't decode, and "Out of memory"
// when the raster can't be had or would exceed the budget of `limits`.
//
// The raster keeps the DIB's own form where one exists: 1, 2, 4 and 8 bits per pixel stay
// indexed with the colour table as the raster's palette (entries the table lacks are black),
// 24 bits stay Bgr24 and 32 bits Bgrx32. 16-bit pixels become Bgr24. Bit fields are scaled to
// 8 bits per channel (a 5-bit 31 gives 255). The fourth byte of a Bgrx32 raster holds the
// pixel's own fourth byte for BI_RGB and the scaled alpha channel (0 without an alpha mask) for
// bit fields; colour reads ignore it, icons use it as alpha.
Raster DecodeDib(const ByteSource& header, const ByteSource& bits);
Raster DecodeDib(const ByteSource& header, const ByteSource& bits, const ReadLimits& limits);

// A packed DIB: the BITMAPINFO with the pixel data right behind its colour table (the form of
// the clipboard and of the old-style metafile's DIB records).
Raster DecodePackedDib(const ByteSource& dib);
Raster DecodePackedDib(const ByteSource& dib, const ReadLimits& limits);

// The pieces the functions above are made of, for readers that find the parts of a DIB in
// their own places (a .bmp file's bfOffBits, an icon's colour image followed by its mask).

// The widest and highest DIB decoded. A valid bitmap larger than the measurement takes
// (kLargestMeasurableSide) still loads and shows, and the measurement says why it refuses it;
// the cap is the largest side a window can show (Qt's widgets stop at 2^24 - 1 pixels), and the
// memory budget, not this cap, decides what a few bytes of RLE may claim.
inline constexpr int kLargestDibSide = (1 << 24) - 1;

enum class DibCompression { Rgb, Rle8, Rle4, BitFields };

// A checked bitmap header. Every field is within the ranges the decoder handles: width and
// height from 1 to kLargestDibSide, a bit count that goes with the compression, contiguous bit
// masks that fit the pixel. Sizes derived from it (Stride() * height) can still exceed what the
// data holds; the decoder checks that against the bytes it is given.
struct DibHeader {
  std::uint32_t header_size = 0;  // 12 (core), 16 to 64 (OS/2 2.x), 40, 52, 56, 108, 124
  int width = 0;
  int height = 0;         // rows; the file's sign is in top_down
  bool top_down = false;  // negative height: the first row of the data is the top one
  int bit_count = 0;      // 1, 2, 4, 8, 16, 24 or 32
  DibCompression compression = DibCompression::Rgb;
  // Red, green, blue and alpha masks of 16- and 32-bit pixels: those of the file for bit
  // fields, the defaults (5-5-5, 8-8-8, no alpha) otherwise.
  std::array<std::uint32_t, 4> masks{};
  std::uint32_t image_size = 0;  // biSizeImage: the length of compressed data; 0 if not given
  std::uint64_t colour_table_offset = 0;  // after the header and any masks that follow it
  std::uint32_t colour_count = 0;         // entries the colour table declares
  int colour_entry_size = 4;              // RGBQUAD; RGBTRIPLE (3) after a core header

  // Bytes of one row of uncompressed pixel data, padded to 4 bytes.
  std::uint64_t Stride() const;
  // Where the colour table ends and, in a packed DIB, the pixel data begins.
  std::uint64_t ColourTableEnd() const;
  // The raster form the pixels decode into.
  RasterFormat Format() const;
};

// Reads and checks the bitmap header at the start of `source` (and the bit masks that follow
// a BITMAPINFOHEADER). Raises PictureError("Bitmap image is not valid").
DibHeader ReadDibHeader(const ByteSource& source);
// The same with another largest side, for a reader that never holds the picture (at most
// 2^31 - 1, what the header's signed 32-bit fields can say).
DibHeader ReadDibHeader(const ByteSource& source, std::int32_t largest_side);

// The colour table's entries as colours: as many as the header declares and the first
// `table_end` bytes of `source` hold, at most 256. The rest stay black.
Raster::Palette ReadColourTable(const ByteSource& source, const DibHeader& header,
                                std::uint64_t table_end);

// The pixel data at the start of `bits` decoded into a raster of the header's size, rows top
// to bottom, with `palette` as its colours. Uncompressed data must be there in full; an RLE
// stream must end with its end-of-bitmap mark or cover the last row.
Raster DecodeDibBits(const DibHeader& header, const Raster::Palette& palette,
                     const ByteSource& bits, const ReadLimits& limits);

// A zeroed raster, refused with "Out of memory" when it would exceed the budget.
Raster CreateRaster(int width, int height, RasterFormat format, const ReadLimits& limits);

// The pixel data decoded reduced to `size` (at most the header's), each output pixel the
// source pixel nearest the centre of its cell of an even grid, colours and raster form as
// DecodeDibBits gives them. Only the rows picked are read from uncompressed data, which must
// still be there in full; an RLE stream is walked once. For previews of large pictures.
Raster DecodeDibBitsReduced(const DibHeader& header, const Raster::Palette& palette,
                            const ByteSource& bits, PictureSize size, const ReadLimits& limits);
