#include "picture/Raster.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "measure/VectorClones.h"
#include "measure/WorkingBuffers.h"
#include "picture/MemoryBudget.h"
#include "picture/PictureError.h"

int BitsPerPixel(RasterFormat format) {
  switch (format) {
    case RasterFormat::Indexed1:
      return 1;
    case RasterFormat::Indexed2:
      return 2;
    case RasterFormat::Indexed4:
      return 4;
    case RasterFormat::Indexed8:
      return 8;
    case RasterFormat::Bgr24:
      return 24;
    case RasterFormat::Bgrx32:
      return 32;
  }
  return 32;
}

void Raster::Free::operator()(std::uint8_t* p) const {
  SystemBufferAllocator().Release(p, bytes);
  MemoryBudget::Process().Return(bytes);
}

std::uint64_t Raster::StrideFor(int width, RasterFormat format) {
  const std::uint64_t bits = std::uint64_t(width) * BitsPerPixel(format);
  return ((bits + 31) / 32) * 4;
}

Raster Raster::Create(int width, int height, RasterFormat format) {
  Raster raster;
  if (width <= 0 || height <= 0) return raster;  // empty
  const std::uint64_t stride = StrideFor(width, format);
  const std::uint64_t bytes = stride * std::uint64_t(height);
  if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  // Charged to the process's one account before anything is allocated, so that what all
  // pictures hold together stays within the memory the system has available.
  if (!MemoryBudget::Process().Reserve(bytes)) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  // Zeroed, and in huge pages where the system has them: a large picture's rows are written
  // once, and with 4 KiB pages the page faults would cost more than reading the file.
  std::uint8_t* data = SystemBufferAllocator().Obtain(bytes);
  if (data == nullptr) {
    MemoryBudget::Process().Return(bytes);
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  raster.data_ = std::unique_ptr<std::uint8_t[], Free>(data, Free{bytes});
  raster.width_ = width;
  raster.height_ = height;
  raster.format_ = format;
  raster.stride_ = stride;
  return raster;
}

Colour Raster::PixelAt(int x, int y) const {
  const std::uint8_t* row = Row(y);
  switch (format_) {
    case RasterFormat::Bgr24:
      return BgrColour(row + 3 * std::size_t(x));
    case RasterFormat::Bgrx32:
      return BgrColour(row + 4 * std::size_t(x));
    default:
      return palette_[PaletteIndexAt(row, x, BitsPerPixel(format_))];
  }
}

namespace {

// Blue, green, red bytes to colours, four bytes at a time: byte-swapping B G R x read as a
// little-endian word gives x R G B, and shifting out x leaves R G B with red lowest. The last
// pixel is done bytewise, since its fourth byte may lie past the row.
ZT_VECTOR_CLONES
void Bgr24ToColours(const std::uint8_t* row, int width, Colour* out) {
  for (int x = 0; x + 1 < width; ++x) {
    std::uint32_t word;
    std::memcpy(&word, row + 3 * std::size_t(x), 4);
    out[x] = __builtin_bswap32(word) >> 8;
  }
  if (width > 0) out[width - 1] = BgrColour(row + 3 * std::size_t(width - 1));
}

}  // namespace

void Raster::ReadRow(int y, Colour* out) const {
  const std::uint8_t* row = Row(y);
  const int w = width_;
  switch (format_) {
    case RasterFormat::Bgr24:
      Bgr24ToColours(row, w, out);
      return;
    case RasterFormat::Bgrx32:
      for (int x = 0; x < w; ++x, row += 4) out[x] = BgrColour(row);
      return;
    case RasterFormat::Indexed8:
      for (int x = 0; x < w; ++x) out[x] = palette_[row[x]];
      return;
    default: {
      const int bits = BitsPerPixel(format_);
      for (int x = 0; x < w; ++x) out[x] = palette_[PaletteIndexAt(row, x, bits)];
      return;
    }
  }
}
