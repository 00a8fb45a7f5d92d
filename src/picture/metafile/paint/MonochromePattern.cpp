#include "picture/metafile/paint/MonochromePattern.h"

#include <vector>

bool IsMonochromeDib(Bytes header) {
  const std::uint32_t size = header.U32(0);
  if (size == 12) return header.U16(10) == 1;  // BITMAPCOREHEADER: bcBitCount
  return size >= 40 && header.U16(14) == 1;    // biBitCount
}

RecordDib DecodeMonochromeDib(Bytes header, Bytes bits, const ReadLimits& limits) {
  if (!IsMonochromeDib(header)) return {};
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

QImage ColourMonochrome(const QImage& pattern, Colour text, Colour background) {
  QImage out = pattern.convertToFormat(QImage::Format_RGB32);
  const QRgb fore = qRgb(text & 0xFF, (text >> 8) & 0xFF, (text >> 16) & 0xFF);
  const QRgb back = qRgb(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = qGray(row[x]) < 128 ? fore : back;
  }
  return out;
}
