#include "picture/metafile/paint/MonochromePattern.h"

namespace monochrome_pattern {

QImage Coloured(const QImage& pattern, Colour text, Colour background) {
  QImage out = pattern.convertToFormat(QImage::Format_RGB32);
  const QRgb fore = qRgb(text & 0xFF, (text >> 8) & 0xFF, (text >> 16) & 0xFF);
  const QRgb back = qRgb(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = qGray(row[x]) < 128 ? fore : back;
  }
  return out;
}

}  // namespace monochrome_pattern
