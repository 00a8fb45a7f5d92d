#include "picture/metafile/records/RecordDib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

double record_dib::Pixels(Bytes header) {
  if (header.Size() < 12) return 0;
  if (header.U32(0) == 12) return double(header.U16(4)) * header.U16(6);
  if (header.Size() < 16) return 0;
  return std::abs(double(header.I32(4))) * std::abs(double(header.I32(8)));
}

double record_dib::RasterBytes(Bytes header) {
  const std::uint16_t bits = header.U32(0) == 12 ? header.U16(10) : header.U16(14);
  const double per_pixel = bits <= 8 ? std::max<double>(bits, 1) / 8 : (bits == 32 ? 4 : 3);
  return record_dib::Pixels(header) * per_pixel;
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

bool record_dib::IsMonochrome(Bytes header) {
  const std::uint32_t size = header.U32(0);
  if (size == 12) return header.U16(10) == 1;  // BITMAPCOREHEADER: bcBitCount
  return size >= 40 && header.U16(14) == 1;    // biBitCount
}

RecordDib DecodeMonochromeDib(Bytes header, Bytes bits, const ReadLimits& limits) {
  if (!record_dib::IsMonochrome(header)) return {};
  const std::uint32_t size = header.U32(0);
  const std::size_t fixed = size == 12 ? 12 : 40;
  if (!header.Has(0, fixed)) return {};
  // The fixed part of the header, then a table of two entries: black, white.
  std::vector<std::uint8_t> replaced(header.Data(), header.Data() + fixed);
  replaced[0] = std::uint8_t(fixed);
  replaced[1] = replaced[2] = replaced[3] = 0;
  if (fixed == 12) {
    replaced.insert(replaced.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});
  } else {
    replaced[16] = replaced[17] = replaced[18] = replaced[19] = 0;  // BI_RGB
    replaced[32] = 2;                                               // biClrUsed
    replaced[33] = replaced[34] = replaced[35] = 0;
    replaced.insert(replaced.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  }
  return DecodeRecordDib(Bytes(replaced.data(), replaced.size()), bits, std::nullopt,
                         SourceRows::FromTop, limits);
}

QImage record_dib::WithAlpha(const QImage& rgb, QPoint part_at, Bytes header, Bytes bits) {
  // BITMAPINFOHEADER: width at 4, height at 8, bit count at 14, compression at 16.
  if (header.U32(0) < 40 || header.U16(14) != 32) return rgb;
  const std::uint32_t compression = header.U32(16);
  if (compression != 0 && compression != 3) return rgb;
  const std::int64_t dib_width = header.I32(4);
  const std::int64_t dib_height = std::abs(std::int64_t(header.I32(8)));
  const bool bottom_up = header.I32(8) > 0;
  const int w = rgb.width();
  const int h = rgb.height();
  if (w <= 0 || h <= 0 || part_at.x() < 0 || part_at.y() < 0 ||
      part_at.x() + std::int64_t(w) > dib_width || part_at.y() + std::int64_t(h) > dib_height) {
    return rgb;
  }
  const std::size_t stride = std::size_t(dib_width) * 4;
  if (!bits.HasItems(0, std::uint64_t(stride), std::size_t(dib_height))) return rgb;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    const std::int64_t dib_row = part_at.y() + y;
    const std::size_t row = std::size_t(bottom_up ? dib_height - 1 - dib_row : dib_row) * stride +
                            std::size_t(part_at.x()) * 4;
    const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = bits.U8(row + std::size_t(x) * 4 + 3);
      // Premultiplied colours can't exceed their alpha.
      to[x] = qRgba(std::min(qRed(from[x]), a), std::min(qGreen(from[x]), a),
                    std::min(qBlue(from[x]), a), a);
    }
  }
  return out;
}
