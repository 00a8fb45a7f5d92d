// A bitmap file: BITMAPFILEHEADER (Microsoft's GDI documentation), then the DIB's headers and
// colour table, then, at bfOffBits, the pixel data.
#include "picture/BmpReader.h"

#include "picture/PictureError.h"
#include "picture/dib/Dib.h"
#include "picture/dib/LittleEndian.h"

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
}

struct BmpLayout {
  DibHeader header;
  std::uint64_t bits_offset;  // bfOffBits, checked
};

BmpLayout ReadLayout(const ByteSource& file) {
  std::uint8_t fh[kFileHeaderSize];
  if (!file.ReadAt(0, fh, sizeof fh) || fh[0] != 'B' || fh[1] != 'M') Invalid();
  // bfSize and the reserved words are left alone: writers fill them with the headers' size
  // or a cursor's hot spot, and the file's real size is known anyway.
  const SubSource dib(file, kFileHeaderSize, file.Size() - kFileHeaderSize);
  const DibHeader header = ReadDibHeader(dib);
  // The data may start anywhere after the header and its masks: a colour table shorter than
  // declared ends where the data begins, and a gap after the table is allowed.
  const std::uint64_t bits_offset = ReadU32(fh + 10);
  if (bits_offset < kFileHeaderSize + header.colour_table_offset || bits_offset > file.Size()) {
    Invalid();
  }
  return {header, bits_offset};
}

}  // namespace

Raster ReadBmp(const ByteSource& file, const ReadLimits& limits) {
  const BmpLayout layout = ReadLayout(file);
  const SubSource dib(file, kFileHeaderSize, file.Size() - kFileHeaderSize);
  const Raster::Palette palette =
      ReadColourTable(dib, layout.header, layout.bits_offset - kFileHeaderSize);
  const SubSource bits(file, layout.bits_offset, file.Size() - layout.bits_offset);
  return DecodeDibBits(layout.header, palette, bits, limits);
}

std::optional<PictureSize> ProbeBmpSize(const ByteSource& file) {
  try {
    const BmpLayout layout = ReadLayout(file);
    return PictureSize{layout.header.width, layout.header.height};
  } catch (const PictureError&) {
    return std::nullopt;
  }
}

Raster ReadBmpReduced(const ByteSource& file, PictureSize size, const ReadLimits& limits) {
  const BmpLayout layout = ReadLayout(file);
  const SubSource dib(file, kFileHeaderSize, file.Size() - kFileHeaderSize);
  const Raster::Palette palette =
      ReadColourTable(dib, layout.header, layout.bits_offset - kFileHeaderSize);
  const SubSource bits(file, layout.bits_offset, file.Size() - layout.bits_offset);
  return DecodeDibBitsReduced(layout.header, palette, bits, size, limits);
}
