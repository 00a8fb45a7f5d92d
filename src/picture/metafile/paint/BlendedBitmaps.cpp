#include "picture/metafile/paint/BlendedBitmaps.h"

#include <algorithm>
#include <cstdlib>

namespace blended_bitmaps {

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
