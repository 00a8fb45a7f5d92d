// An icon file as Microsoft's "Icons" article describes it: ICONDIR (idReserved 0, idType 1,
// idCount) followed by idCount ICONDIRENTRYs (bWidth, bHeight, bColorCount, bReserved, wPlanes,
// wBitCount, dwBytesInRes, dwImageOffset). Each image is a DIB whose BITMAPINFOHEADER gives the
// height of the colour (XOR) image and the 1-bit AND mask after it together, or, since Windows
// Vista, a whole PNG stream.
#include "picture/IcoReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "picture/PictureError.h"
#include "picture/QtReaders.h"
#include "picture/dib/Dib.h"
#include "picture/dib/LittleEndian.h"

namespace {

constexpr std::uint64_t kDirectoryHeaderSize = 6;
constexpr std::uint64_t kEntrySize = 16;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kIconNotValid);
}

struct Entry {
  int width = 0;  // from the directory; a byte of 0 means 256
  int height = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool png = false;
  int depth = 0;    // bits per pixel, from the image's own header (wBitCount is often 0)
  DibHeader dib{};  // for a DIB entry
};

std::uint32_t ReadU32BigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// A PNG entry: the size and depth from its IHDR chunk, which must come first (the PNG
// standard, "Chunk layout" and "IHDR Image header").
void ReadPngHeader(const ByteSource& image, Entry& e) {
  std::uint8_t p[8 + 8 + 13];
  if (!image.ReadAt(0, p, sizeof p)) Invalid();
  if (ReadU32BigEndian(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) Invalid();
  if (ReadU32BigEndian(p + 16) != std::uint32_t(e.width) ||
      ReadU32BigEndian(p + 20) != std::uint32_t(e.height)) {
    Invalid();
  }
  int channels = 0;
  switch (p[25]) {  // colour type
    case 0:         // grey
    case 3:         // palette
      channels = 1;
      break;
    case 2:  // RGB
      channels = 3;
      break;
    case 4:  // grey and alpha
      channels = 2;
      break;
    case 6:  // RGBA
      channels = 4;
      break;
    default:
      Invalid();
  }
  e.png = true;
  e.depth = channels * p[24];
}

// The CRC-32 of the PNG standard ("CRC algorithm"): polynomial 0xEDB88320 in its reflected
// form, register preset to all ones and inverted at the end.
std::uint32_t PngCrc(const std::uint8_t* p, std::size_t count, std::uint32_t crc = 0xFFFFFFFFu) {
  static constexpr auto kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  for (std::size_t i = 0; i < count; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Walks a PNG entry's chunks (the PNG standard, "Chunk layout": length, type, data, CRC) from
// the signature to IEND and refuses the entry unless every chunk lies inside it. The decoder
// behind Qt allocates a chunk's declared length before it reads the data, so a few bytes
// declaring a 2 GiB text chunk would cost gigabytes to refuse. A critical chunk with a wrong CRC
// is refused here as the decoder would refuse it, so that it never prints its error; ancillary
// chunks' CRCs are left to the decoder, which skips such a chunk with a warning.
void CheckPngChunks(const std::vector<std::uint8_t>& png) {
  constexpr std::uint32_t kLargestChunk = 0x7FFFFFFFu;  // "Chunk layout": at most 2^31 - 1
  std::size_t at = sizeof kPngSignature;
  for (;;) {
    if (png.size() - at < 8) Invalid();  // ends without IEND
    const std::uint32_t length = ReadU32BigEndian(png.data() + at);
    const std::uint8_t* type = png.data() + at + 4;
    if (length > kLargestChunk || length > png.size() - at - 8) Invalid();
    const std::size_t crc_at = at + 8 + length;
    const bool has_crc = png.size() - crc_at >= 4;
    // IEND ends the stream; its CRC may be cut off, which the decoder does not mind.
    if (std::memcmp(type, "IEND", 4) == 0 && !has_crc) return;
    if (!has_crc) Invalid();
    const bool critical = (type[0] & 0x20) == 0;  // an upper-case first letter
    if (critical && (PngCrc(type, 4 + std::size_t(length)) ^ 0xFFFFFFFFu) !=
                        ReadU32BigEndian(png.data() + crc_at)) {
      Invalid();
    }
    if (std::memcmp(type, "IEND", 4) == 0) return;
    at = crc_at + 4;
  }
}

// A DIB entry: its header must describe the directory's size, the height doubled for the mask,
// bottom-up and uncompressed.
void ReadDibEntryHeader(const ByteSource& image, Entry& e) {
  try {
    e.dib = ReadDibHeader(image);
  } catch (const PictureError&) {
    Invalid();
  }
  if (e.dib.compression == DibCompression::Rle8 || e.dib.compression == DibCompression::Rle4 ||
      e.dib.top_down || e.dib.width != e.width || e.dib.height != 2 * e.height) {
    Invalid();
  }
  e.depth = e.dib.bit_count;
}

std::vector<Entry> ReadDirectory(const ByteSource& file) {
  std::uint8_t head[kDirectoryHeaderSize];
  if (!file.ReadAt(0, head, sizeof head)) Invalid();
  const unsigned count = ReadU16(head + 4);
  if (ReadU16(head) != 0 || ReadU16(head + 2) != 1 || count == 0) Invalid();
  if (!file.Holds(kDirectoryHeaderSize, kEntrySize * count)) Invalid();
  std::vector<Entry> entries(count);
  for (unsigned i = 0; i < count; ++i) {
    std::uint8_t p[kEntrySize];
    if (!file.ReadAt(kDirectoryHeaderSize + kEntrySize * i, p, sizeof p)) Invalid();
    Entry& e = entries[i];
    e.width = p[0] != 0 ? p[0] : 256;
    e.height = p[1] != 0 ? p[1] : 256;
    e.size = ReadU32(p + 8);
    e.offset = ReadU32(p + 12);
    if (e.size == 0 || !file.Holds(e.offset, e.size)) Invalid();
    const SubSource image(file, e.offset, e.size);
    std::uint8_t signature[sizeof kPngSignature];
    if (image.ReadAt(0, signature, sizeof signature) &&
        std::memcmp(signature, kPngSignature, sizeof signature) == 0) {
      ReadPngHeader(image, e);
    } else {
      ReadDibEntryHeader(image, e);
    }
  }
  return entries;
}

// The largest entry by area; among equals the deepest; among those the first.
const Entry& Pick(const std::vector<Entry>& entries) {
  const Entry* best = &entries.front();
  for (const Entry& e : entries) {
    const long long area = 1LL * e.width * e.height;
    const long long best_area = 1LL * best->width * best->height;
    if (area > best_area || (area == best_area && e.depth > best->depth)) best = &e;
  }
  return *best;
}

void Put(std::uint8_t* out, Colour c) {  // Bgr24
  out[0] = std::uint8_t(c >> 16);
  out[1] = std::uint8_t(c >> 8);
  out[2] = std::uint8_t(c);
}

Raster DrawDibEntry(const ByteSource& file, const Entry& e, const ReadLimits& limits) {
  const SubSource image(file, e.offset, e.size);
  DibHeader colour_header = e.dib;
  colour_header.height = e.height;
  const std::uint64_t table_end = colour_header.ColourTableEnd();
  if (table_end > image.Size()) Invalid();
  const SubSource bits(image, table_end, image.Size() - table_end);
  Raster colour;
  try {
    colour = DecodeDibBits(colour_header, ReadColourTable(image, colour_header, table_end), bits,
                           limits);
  } catch (const PictureError& error) {
    if (error.Reason() == PictureFailure::NotValid) Invalid();
    throw;
  }

  const int w = e.width;
  const int h = e.height;
  // A 32-bit image carries alpha in its fourth byte unless that byte is 0 throughout, in which
  // case it is an older icon that relies on its mask alone.
  bool use_alpha = false;
  if (colour.Format() == RasterFormat::Bgrx32) {
    for (int y = 0; y < h && !use_alpha; ++y) {
      const std::uint8_t* row = colour.Row(y);
      for (int x = 0; x < w; ++x) use_alpha |= row[4 * std::size_t(x) + 3] != 0;
    }
  }
  // The AND mask: 1 bit per pixel, rows padded to 4 bytes, bottom-up, right after the colour
  // image. A set bit leaves the background, which here is white.
  const std::uint64_t mask_stride = ((std::uint64_t(w) + 31) / 32) * 4;
  const std::uint64_t mask_offset = colour_header.Stride() * std::uint64_t(h);
  std::vector<std::uint8_t> mask;
  if (!use_alpha) {
    mask.resize(std::size_t(mask_stride) * std::size_t(h));
    if (!bits.ReadAt(mask_offset, mask.data(), mask.size())) Invalid();
  }

  Raster out = CreateRaster(w, h, RasterFormat::Bgr24, limits);
  std::vector<Colour> colours(std::size_t(w), 0);
  for (int y = 0; y < h; ++y) {
    colour.ReadRow(y, colours.data());
    std::uint8_t* o = out.Row(y);
    const std::uint8_t* alpha =
        colour.Format() == RasterFormat::Bgrx32 ? colour.Row(y) + 3 : nullptr;
    const std::uint8_t* mask_row =
        use_alpha ? nullptr : mask.data() + std::size_t(mask_stride) * std::size_t(h - 1 - y);
    for (int x = 0; x < w; ++x, o += 3) {
      const Colour c = colours[std::size_t(x)];
      if (use_alpha) {
        const unsigned a = alpha[4 * std::size_t(x)];
        Put(o, MakeColour(IconOverWhite(c & 0xFF, a), IconOverWhite((c >> 8) & 0xFF, a),
                          IconOverWhite((c >> 16) & 0xFF, a)));
      } else if ((mask_row[x >> 3] >> (7 - (x & 7))) & 1) {
        Put(o, MakeColour(255, 255, 255));
      } else {
        Put(o, c);
      }
    }
  }
  return out;
}

// The PNG stream is decoded by Qt's PNG reader (QtReaders), once its chunks are checked here.
Raster DrawPngEntry(const ByteSource& file, const Entry& e, const ReadLimits& limits) {
  std::vector<std::uint8_t> bytes(std::size_t(e.size));
  if (!file.ReadAt(e.offset, bytes.data(), bytes.size())) Invalid();
  CheckPngChunks(bytes);
  return QtReaders().decode_icon_png(bytes.data(), bytes.size(), e.width, e.height, limits);
}

Raster Draw(const ByteSource& file, const Entry& e, const ReadLimits& limits) {
  return e.png ? DrawPngEntry(file, e, limits) : DrawDibEntry(file, e, limits);
}

}  // namespace

Raster ReadIco(const ByteSource& file, const ReadLimits& limits) {
  const std::vector<Entry> entries = ReadDirectory(file);
  return Draw(file, Pick(entries), limits);
}

Raster ReadIcoEntry(const ByteSource& file, std::size_t index, const ReadLimits& limits) {
  const std::vector<Entry> entries = ReadDirectory(file);
  if (index >= entries.size()) Invalid();
  return Draw(file, entries[index], limits);
}

std::optional<PictureSize> ProbeIcoSize(const ByteSource& file) {
  try {
    const std::vector<Entry> entries = ReadDirectory(file);
    const Entry& chosen = Pick(entries);
    return PictureSize{chosen.width, chosen.height};
  } catch (const PictureError&) {
    return std::nullopt;
  }
}
