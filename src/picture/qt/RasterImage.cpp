#include "picture/qt/RasterImage.h"

#include <type_traits>

#include "picture/PictureError.h"

namespace {

// Colour layout of QImage::Format_RGB32: 0xffRRGGBB.
QRgb ToQRgb(Colour c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

QImage RasterRegion(const Raster& raster, const QRect& area) {
  const QRect clipped = area.intersected(QRect(0, 0, raster.Width(), raster.Height()));
  if (clipped.isEmpty()) return QImage();
  QImage image(clipped.size(), QImage::Format_RGB32);
  if (image.isNull())
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  // The format is decided once, here; each loop below is made for one format, with the colour
  // of the pixel at column sx of a row inlined.
  const auto convert = [&](auto colour_at) {
    for (int y = 0; y < clipped.height(); ++y) {
      const std::uint8_t* row = raster.Row(clipped.top() + y);
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0, sx = clipped.left(); x < clipped.width(); ++x, ++sx) {
        out[x] = ToQRgb(colour_at(row, sx));
      }
    }
  };
  const Raster::Palette& palette = raster.Colours();
  const auto indexed = [&](auto bits) {
    convert(
        [&](const std::uint8_t* row, int sx) { return palette[PaletteIndexAt(row, sx, bits)]; });
  };
  switch (raster.Format()) {
    case RasterFormat::Bgr24:
      convert([](const std::uint8_t* row, int sx) { return BgrColour(row + 3 * std::size_t(sx)); });
      break;
    case RasterFormat::Bgrx32:
      convert([](const std::uint8_t* row, int sx) { return BgrColour(row + 4 * std::size_t(sx)); });
      break;
    case RasterFormat::Indexed1:
      indexed(std::integral_constant<int, 1>());
      break;
    case RasterFormat::Indexed2:
      indexed(std::integral_constant<int, 2>());
      break;
    case RasterFormat::Indexed4:
      indexed(std::integral_constant<int, 4>());
      break;
    case RasterFormat::Indexed8:
      indexed(std::integral_constant<int, 8>());
      break;
  }
  return image;
}
