#pragma once

#include <cstdint>
#include <functional>

#include "picture/ByteSource.h"
#include "picture/Raster.h"
#include "picture/dib/Dib.h"

// Run-length encoded pixel data (BI_RLE8, BI_RLE4), as Microsoft's "Bitmap Compression" page
// describes it. `length` bytes of `bits` hold the stream.

// True when the stream is whole: it reaches its end-of-bitmap mark, or moves past the last
// row, before its bytes run out; and when the pixels it skips (by end-of-line, delta or
// end-of-bitmap) number at most `max_skipped` or at most as many as it codes. Reads the stream
// without allocating a raster, so a damaged stream is refused before any memory is claimed for
// its picture.
bool RleStreamIsWhole(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
                      std::uint64_t max_skipped = ~std::uint64_t{0});

// Draws the stream into a zeroed raster of the header's size and format (Indexed8 for RLE8,
// Indexed4 for RLE4). Pixels the stream skips (by end-of-line, delta or end-of-bitmap) keep
// palette index 0; runs that reach past the right edge are cut there. False when the stream
// turns out not to be whole after all (the file changed since it was checked).
bool DecodeRle(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
               Raster& raster);

// Draws the stream reduced into `reduced`, a zeroed raster of the header's format and at most
// its size: output row j shows the picture's row (2j + 1) * height / (2 * reduced height), and
// output column i likewise, the pixels nearest the centres of an even grid. The stream is
// walked once, and no raster of the picture's full size is claimed. False when the stream is
// not whole, as RleStreamIsWhole would say.
bool DecodeRleReduced(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
                      Raster& reduced);

// The same stream handed out a row at a time, bottom row first as the stream runs, for a reader
// that never holds the picture: `row(y, indices)` receives each of the header's rows once, y
// counted from the top, with one palette index per byte (width of them). Rows and pixels the
// stream skips are index 0, as in DecodeRle. False when the stream is not whole, which may
// only be found after some rows were handed out.
bool DecodeRleRows(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
                   const std::function<void(std::int64_t y, const std::uint8_t* indices)>& row);
