#include "picture/metafile/records/RecordDib.h"

#include <algorithm>
#include <cmath>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"
#include "picture/qt/RasterImage.h"

namespace {

// The sign of the DIB's height: BITMAPCOREHEADER (12 bytes) holds it in 16 bits, the later
// headers in 32 ([MS-WMF] 2.2.2.2, 2.2.2.3).
bool IsBottomUp(Bytes header) {
  const std::uint32_t size = header.U32(0);
  if (size == 12) return header.I16(6) > 0;
  return header.I32(8) > 0;
}

RecordDib ToImage(const Raster& raster, bool bottom_up, std::optional<QRect> wanted,
                  SourceRows rows, const ReadLimits& limits) {
  RecordDib dib;
  const QRect whole(0, 0, raster.Width(), raster.Height());
  if (whole.isEmpty()) return dib;
  QRect source = wanted.value_or(whole);
  if (source.width() == 0 || source.height() == 0) return dib;
  if (wanted && rows == SourceRows::FromBottomOfBottomUp && bottom_up) {
    source.moveTop(raster.Height() - source.top() - source.height());
  }
  const QRect part = source.normalized().intersected(whole);
  if (part.isEmpty()) return dib;
  // The converted part takes 4 bytes a pixel, whatever the DIB's depth.
  if (std::uint64_t(part.width()) * std::uint64_t(part.height()) * 4 > limits.max_raster_bytes) {
    dib.refused_for_memory = true;
    return dib;
  }
  dib.image = std::make_shared<const QImage>(RasterRegion(raster, part));
  dib.source = source.translated(-part.topLeft());
  return dib;
}

template <typename Decode>
RecordDib Decoded(Decode decode, bool bottom_up, std::optional<QRect> source, SourceRows rows,
                  const ReadLimits& limits) {
  try {
    return ToImage(decode(), bottom_up, source, rows, limits);
  } catch (const PictureError& error) {
    RecordDib dib;
    dib.refused_for_memory =
        error.Reason() == PictureFailure::OutOfMemory || error.Reason() == PictureFailure::TooLarge;
    return dib;
  }
}

}  // namespace

double DibPixels(Bytes header) {
  if (header.Size() < 12) return 0;
  if (header.U32(0) == 12) return double(header.U16(4)) * header.U16(6);
  if (header.Size() < 16) return 0;
  return std::abs(double(header.I32(4))) * std::abs(double(header.I32(8)));
}

double DibRasterBytes(Bytes header) {
  const std::uint16_t bits = header.U32(0) == 12 ? header.U16(10) : header.U16(14);
  const double per_pixel = bits <= 8 ? std::max<double>(bits, 1) / 8 : (bits == 32 ? 4 : 3);
  return DibPixels(header) * per_pixel;
}

RecordDib DecodeRecordDib(Bytes header, Bytes bits, std::optional<QRect> source, SourceRows rows,
                          const ReadLimits& limits) {
  if (header.Size() < 12) return {};
  const MemorySource header_source(header.Data(), header.Size());
  const MemorySource bits_source(bits.Data(), bits.Size());
  return Decoded([&] { return DecodeDib(header_source, bits_source, limits); }, IsBottomUp(header),
                 source, rows, limits);
}

RecordDib DecodeRecordPackedDib(Bytes dib, std::optional<QRect> source, SourceRows rows,
                                const ReadLimits& limits) {
  if (dib.Size() < 12) return {};
  const MemorySource dib_source(dib.Data(), dib.Size());
  return Decoded([&] { return DecodePackedDib(dib_source, limits); }, IsBottomUp(dib), source, rows,
                 limits);
}
