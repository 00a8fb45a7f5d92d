#include "picture/qt/IconPng.h"

#include <QImage>
#include <algorithm>
#include <cstdint>

#include "picture/IcoReader.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"
#include "picture/qt/QuietQtMessages.h"

Raster DecodeIconPng(const std::uint8_t* data, std::size_t size, int width, int height,
                     const ReadLimits& limits) {
  const QuietQtMessages quiet;
  QImage image;
  if (!image.loadFromData(data, int(std::min<std::size_t>(size, INT32_MAX)), "PNG") ||
      image.width() != width || image.height() != height) {
    throw PictureError(PictureFailure::NotValid, picture_messages::kIconNotValid);
  }
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull())
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  Raster out = CreateRaster(width, height, RasterFormat::Bgr24, limits);
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint8_t* o = out.Row(y);
    for (int x = 0; x < width; ++x, o += 3) {
      const unsigned a = unsigned(qAlpha(in[x]));
      o[0] = IconOverWhite(unsigned(qBlue(in[x])), a);
      o[1] = IconOverWhite(unsigned(qGreen(in[x])), a);
      o[2] = IconOverWhite(unsigned(qRed(in[x])), a);
    }
  }
  return out;
}
