// Bitmap headers as Microsoft's GDI documentation defines them: BITMAPCOREHEADER,
// BITMAPINFOHEADER, BITMAPV4HEADER and BITMAPV5HEADER (the 52- and 56-byte headers in between
// are BITMAPINFOHEADER with the V4 header's masks appended), and the OS/2 2.x header that
// shares the first 40 bytes of BITMAPINFOHEADER and may be cut short after any field.
#include <algorithm>
#include <bit>

#include "picture/PictureError.h"
#include "picture/dib/Dib.h"
#include "picture/dib/LittleEndian.h"

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;  // + red, green, blue masks
constexpr std::uint32_t kV3HeaderSize = 56;  // + alpha mask
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kLargestHeaderSize = kV5HeaderSize;

// biCompression values (BITMAPINFOHEADER, "biCompression").
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;
// The OS/2 2.x header numbers its compressions alike up to RLE4; its 3 (Huffman 1D) and 4
// (RLE24) are not Windows' BI_BITFIELDS and BI_JPEG, and neither is decoded here.

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
}

// The OS/2 2.x header ends after any of its fields; 40, 52 and 56 are Windows' sizes.
bool IsOs2HeaderSize(std::uint32_t size) {
  constexpr std::uint32_t kSizes[] = {16, 20, 24, 28, 32, 36, 42, 44, 46, 48, 60, 64};
  return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes);
}

bool IsWindowsHeaderSize(std::uint32_t size) {
  return size == kInfoHeaderSize || size == kV2HeaderSize || size == kV3HeaderSize ||
         size == kV4HeaderSize || size == kV5HeaderSize;
}

// BITMAPINFOHEADER: "the bits set in each DWORD must be contiguous".
bool IsContiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

bool IsIndexed(int bit_count) { return bit_count <= 8; }

void ReadCoreHeader(const std::uint8_t* p, DibHeader& h) {
  // BITMAPCOREHEADER: unsigned 16-bit width and height, always bottom-up, no compression,
  // a colour table of RGBTRIPLEs that is always full.
  h.width = ReadU16(p + 4);
  h.height = ReadU16(p + 6);
  if (ReadU16(p + 8) != 1) Invalid();
  h.bit_count = ReadU16(p + 10);
  if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 24) Invalid();
  h.colour_entry_size = 3;
  h.colour_count = IsIndexed(h.bit_count) ? 1u << h.bit_count : 0;
}

}  // namespace

std::uint64_t DibHeader::Stride() const {
  return ((std::uint64_t(width) * std::uint64_t(bit_count) + 31) / 32) * 4;
}

std::uint64_t DibHeader::ColourTableEnd() const {
  return colour_table_offset + std::uint64_t(colour_count) * std::uint64_t(colour_entry_size);
}

RasterFormat DibHeader::Format() const {
  switch (bit_count) {
    case 1:
      return RasterFormat::Indexed1;
    case 2:
      return RasterFormat::Indexed2;
    case 4:
      return RasterFormat::Indexed4;
    case 8:
      return RasterFormat::Indexed8;
    case 32:
      return RasterFormat::Bgrx32;
    default:  // 16 and 24
      return RasterFormat::Bgr24;
  }
}

DibHeader ReadDibHeader(const ByteSource& source) { return ReadDibHeader(source, kLargestDibSide); }

DibHeader ReadDibHeader(const ByteSource& source, std::int32_t largest_side) {
  std::uint8_t p[kLargestHeaderSize] = {};
  if (!source.ReadAt(0, p, 4)) Invalid();
  DibHeader h;
  h.header_size = ReadU32(p);
  const bool core = h.header_size == kCoreHeaderSize;
  const bool os2 = IsOs2HeaderSize(h.header_size);
  if (!core && !os2 && !IsWindowsHeaderSize(h.header_size)) Invalid();
  // Fields past the end of a short OS/2 2.x header read as 0, as that header defines them.
  if (!source.ReadAt(0, p, h.header_size)) Invalid();
  h.colour_table_offset = h.header_size;

  if (core) {
    ReadCoreHeader(p, h);
    if (h.width == 0 || h.height == 0) Invalid();
    return h;  // 16-bit sizes are within kLargestDibSide
  }

  const std::int32_t width = ReadS32(p + 4);
  const std::int32_t height = ReadS32(p + 8);
  if (width <= 0 || width > largest_side || height == 0 || height < -largest_side ||
      height > largest_side) {
    Invalid();
  }
  h.width = width;
  h.height = height < 0 ? -height : height;
  h.top_down = height < 0;
  if (ReadU16(p + 12) != 1) Invalid();  // biPlanes "must be set to 1"
  h.bit_count = ReadU16(p + 14);
  const std::uint32_t compression = ReadU32(p + 16);
  h.image_size = ReadU32(p + 20);
  const std::uint32_t colours_used = ReadU32(p + 32);

  int masks_needed = 0;  // how many of red, green, blue, alpha the file gives
  switch (compression) {
    case kBiRgb:
      h.compression = DibCompression::Rgb;
      if (h.bit_count != 1 && h.bit_count != 2 && h.bit_count != 4 && h.bit_count != 8 &&
          h.bit_count != 16 && h.bit_count != 24 && h.bit_count != 32) {
        Invalid();
      }
      break;
    case kBiRle8:
    case kBiRle4:
      // "Bitmap Compression": RLE8 for 8-bit and RLE4 for 4-bit bitmaps only, and
      // BITMAPINFOHEADER: "top-down DIBs cannot be compressed".
      h.compression = compression == kBiRle8 ? DibCompression::Rle8 : DibCompression::Rle4;
      if (h.bit_count != (compression == kBiRle8 ? 8 : 4) || h.top_down) Invalid();
      // biSizeImage "may be set to zero for BI_RGB bitmaps" only: a compressed bitmap says how
      // long its stream is. Without it, nothing tells the stream from whatever follows it.
      if (h.image_size == 0) Invalid();
      break;
    case kBiBitFields:
    case kBiAlphaBitFields:
      if (os2) Invalid();  // OS/2 Huffman 1D; 6 is not an OS/2 compression at all
      h.compression = DibCompression::BitFields;
      if (h.bit_count != 16 && h.bit_count != 32) Invalid();
      masks_needed = compression == kBiBitFields ? 3 : 4;
      break;
    default:  // BI_JPEG and BI_PNG (printers' pass-through), OS/2 RLE24, CMYK forms
      Invalid();
  }

  if (h.compression == DibCompression::BitFields) {
    // The masks live in the header when it has room for them (52 bytes: red, green and blue;
    // 56 and more: alpha as well); those it has no room for follow it (BITMAPINFOHEADER with
    // BI_BITFIELDS: three DWORD masks after the header).
    const int in_header = h.header_size >= kV3HeaderSize   ? 4
                          : h.header_size >= kV2HeaderSize ? 3
                                                           : 0;
    std::uint8_t m[16] = {};
    for (int i = 0; i < in_header; ++i) h.masks[i] = ReadU32(p + 40 + 4 * i);
    const int following = std::max(0, masks_needed - in_header);
    if (!source.ReadAt(h.header_size, m, std::size_t(4 * following))) Invalid();
    for (int i = 0; i < following; ++i) h.masks[in_header + i] = ReadU32(m + 4 * i);
    h.colour_table_offset += 4u * std::uint32_t(following);
    const std::uint32_t pixel_bits =
        h.bit_count == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << h.bit_count) - 1;
    for (const std::uint32_t mask : h.masks) {
      if (!IsContiguous(mask) || (mask & ~pixel_bits) != 0) Invalid();
    }
  } else if (h.bit_count == 16) {
    h.masks = {0x7C00, 0x03E0, 0x001F, 0};  // 5-5-5, the top bit unused
  } else if (h.bit_count == 24 || h.bit_count == 32) {
    h.masks = {0xFF0000, 0xFF00, 0xFF, 0};
  }

  // biClrUsed: the size of the colour table; 0 means the largest the bit count allows. Above
  // 8 bits the table only suggests a palette for display, but it still sits before the data.
  h.colour_count = colours_used != 0        ? colours_used
                   : IsIndexed(h.bit_count) ? 1u << h.bit_count
                                            : 0;
  return h;
}

Raster::Palette ReadColourTable(const ByteSource& source, const DibHeader& header,
                                std::uint64_t table_end) {
  Raster::Palette palette{};
  if (!IsIndexed(header.bit_count) || table_end <= header.colour_table_offset) return palette;
  const std::uint64_t entry = std::uint64_t(header.colour_entry_size);
  const std::uint64_t held = (table_end - header.colour_table_offset) / entry;
  const std::size_t count =
      std::size_t(std::min<std::uint64_t>({held, header.colour_count, palette.size()}));
  std::uint8_t bytes[256 * 4];
  if (!source.ReadAt(header.colour_table_offset, bytes, count * entry)) {
    throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* q = bytes + i * entry;  // blue, green, red (, reserved)
    palette[i] = MakeColour(q[2], q[1], q[0]);
  }
  return palette;
}
