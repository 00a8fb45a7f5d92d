#include "picture/BmpRowReader.h"

#include <limits>

#include "picture/PictureError.h"
#include "picture/dib/LittleEndian.h"

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
// A reader of rows holds a block of stored rows and a few rows of colours at a time; this many
// rows' worth must fit in the budget.
constexpr std::uint64_t kRowsHeld = 64;

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
}

}  // namespace

BmpRowReader::BmpRowReader(const std::string& path, const ReadLimits& limits) : file_(path) {
  // BITMAPFILEHEADER, then the DIB's headers and colour table, then the data at bfOffBits: the
  // checks of ReadBmp, with the larger sides.
  std::uint8_t fh[kFileHeaderSize];
  if (!file_.ReadAt(0, fh, sizeof fh) || fh[0] != 'B' || fh[1] != 'M') Invalid();
  const SubSource dib(file_, kFileHeaderSize, file_.Size() - kFileHeaderSize);
  const DibHeader header = ReadDibHeader(dib, std::numeric_limits<std::int32_t>::max());
  const std::uint64_t bits_offset = ReadU32(fh + 10);
  if (bits_offset < kFileHeaderSize + header.colour_table_offset || bits_offset > file_.Size()) {
    Invalid();
  }
  const Raster::Palette palette = ReadColourTable(dib, header, bits_offset - kFileHeaderSize);
  bits_ = std::make_unique<SubSource>(file_, bits_offset, file_.Size() - bits_offset);
  // The decoder refuses uncompressed rows the file is too short for: a small file declaring
  // huge sides is broken, whatever memory the machine has, and is said to be before memory is.
  rows_ = std::make_unique<DibRowDecoder>(header, palette, *bits_, limits.max_rle_skipped_pixels);
  const std::uint64_t row_bytes = header.Stride() + 4 * std::uint64_t(header.width);
  if (row_bytes > limits.max_raster_bytes / kRowsHeld) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
}

BmpRowReader::~BmpRowReader() = default;
