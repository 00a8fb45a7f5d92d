#include "picture/qt/Thumbnail.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/ByteSource.h"
#include "picture/Picture.h"
#include "picture/PictureError.h"
#include "picture/Raster.h"
#include "picture/qt/RasterImage.h"

namespace {

int Picked(std::int64_t j, std::int64_t n, std::int64_t full) {
  return int((2 * j + 1) * full / (2 * n));
}

QRgb ToRgb(Colour c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The raster reduced to `size` by picking the pixels nearest the centres of an even grid, one
// source row converted at a time.
QImage Reduce(const Raster& raster, QSize size) {
  if (size == QSize(raster.Width(), raster.Height())) {
    return RasterRegion(raster, QRect(0, 0, raster.Width(), raster.Height()));
  }
  QImage image(size, QImage::Format_RGB32);
  std::vector<Colour> row(std::size_t(raster.Width()));
  for (int y = 0; y < size.height(); ++y) {
    raster.ReadRow(Picked(y, size.height(), raster.Height()), row.data());
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      out[x] = ToRgb(row[std::size_t(Picked(x, size.width(), raster.Width()))]);
    }
  }
  return image;
}

bool IsBitmapName(const std::string& path) {
  std::string extension = ExtensionOf(path);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == "bmp";
}

}  // namespace

QSize FitWithin(QSize size, QSize box) {
  if (size.width() <= box.width() && size.height() <= box.height()) return size;
  const QSize box_at_least_1(std::max(box.width(), 1), std::max(box.height(), 1));
  return size.scaled(box_at_least_1, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

Thumbnail ReadThumbnail(const std::string& path, QSize box) {
  if (IsBitmapName(path)) {
    const FileSource file(path);
    const std::optional<PictureSize> probed = ProbeBmpSize(file);
    if (!probed) throw PictureError(PictureFailure::NotValid, picture_messages::kBitmapNotValid);
    const QSize size(probed->width, probed->height);
    const QSize reduced_size = FitWithin(size, box);
    const Raster reduced =
        ReadBmpReduced(file, PictureSize{reduced_size.width(), reduced_size.height()});
    return {size, Reduce(reduced, QSize(reduced.Width(), reduced.Height()))};
  }
  const Picture picture = Picture::Load(path);
  const QSize size(picture.Width(), picture.Height());
  if (size.isEmpty()) return {size, QImage()};
  return {size, Reduce(picture.Bitmap(), FitWithin(size, box))};
}
