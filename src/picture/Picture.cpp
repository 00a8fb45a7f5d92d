#include "picture/Picture.h"

#include <new>
#include <utility>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"

Picture::Picture() : Picture(PictureKind::Empty, Raster()) {}

Picture::Picture(PictureKind kind, Raster raster, const PlaybackStats& playback)
    : kind_(kind),
      raster_(std::make_shared<const Raster>(std::move(raster))),
      playback_(playback) {}

Picture Picture::Load(const std::string& path) {
  const PictureFormat* format = FormatOfName(path);
  if (format == nullptr) {
    throw PictureError(PictureFailure::UnknownExtension,
                       picture_messages::UnknownExtension(ExtensionOf(path)));
  }
  try {
    const FileSource file(path);
    PlaybackStats playback;
    Raster raster = format->read(file, playback);
    return Picture(format->kind, std::move(raster), playback);
  } catch (const std::bad_alloc&) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
}

std::optional<PictureSize> ProbePictureSize(const std::string& path) {
  try {
    const PictureFormat* format = FormatOfName(path);
    if (format == nullptr) return std::nullopt;
    const FileSource file(path);
    return format->probe(file);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
