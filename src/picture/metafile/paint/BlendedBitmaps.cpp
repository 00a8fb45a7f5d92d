#include "picture/metafile/paint/BlendedBitmaps.h"

#include <algorithm>
#include <cstdlib>

namespace blended_bitmaps {

QImage WithDibAlpha(const QImage& rgb, QPoint part_at, Bytes header, Bytes bits) {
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

QImage Prepare(const QImage& image, std::optional<Colour> transparent,
               std::optional<std::uint8_t> constant_alpha, bool source_alpha) {
  QImage out = source_alpha ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            : image.convertToFormat(QImage::Format_RGB32)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int k = constant_alpha ? *constant_alpha : 255;
  const QRgb key = transparent ? qRgb(int(*transparent & 0xFF), int((*transparent >> 8) & 0xFF),
                                      int((*transparent >> 16) & 0xFF))
                               : 0;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if (transparent && (row[x] | 0xFF000000) == key) {
        row[x] = 0;
        continue;
      }
      if (k == 255) continue;
      auto scale = [k](int v) { return (v * k + 127) / 255; };
      row[x] = qRgba(scale(qRed(row[x])), scale(qGreen(row[x])), scale(qBlue(row[x])),
                     scale(qAlpha(row[x])));
    }
  }
  return out;
}

}  // namespace blended_bitmaps
