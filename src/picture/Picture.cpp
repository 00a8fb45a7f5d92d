#include "picture/Picture.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "picture/BmpReader.h"
#include "picture/ByteSource.h"
#include "picture/IcoReader.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"

namespace picture_messages {
std::string UnknownExtension(const std::string& extension) {
  return "Unknown picture file extension (." + extension + ")";
}
std::string CannotOpen(const std::string& path) { return "Cannot open file " + path; }
}  // namespace picture_messages

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

enum class Reader { Bmp, Ico, Emf, Wmf, None };

Reader ReaderFor(const std::string& path) {
  const std::string extension = Lower(ExtensionOf(path));
  if (extension == "bmp") return Reader::Bmp;
  if (extension == "ico") return Reader::Ico;
  if (extension == "emf") return Reader::Emf;
  if (extension == "wmf") return Reader::Wmf;
  return Reader::None;
}

}  // namespace

bool IsMetafileName(const std::string& path) {
  const Reader reader = ReaderFor(path);
  return reader == Reader::Emf || reader == Reader::Wmf;
}

Picture::Picture() : Picture(PictureKind::Empty, Raster()) {}

Picture::Picture(PictureKind kind, Raster raster)
    : kind_(kind), raster_(std::make_shared<const Raster>(std::move(raster))) {}

std::string ExtensionOf(const std::string& path) {
  const std::size_t name = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return "";
  return path.substr(dot + 1);
}

Picture Picture::Load(const std::string& path) {
  const Reader reader = ReaderFor(path);
  if (reader == Reader::None) {
    throw PictureError(PictureFailure::UnknownExtension,
                       picture_messages::UnknownExtension(ExtensionOf(path)));
  }
  try {
    const FileSource file(path);
    switch (reader) {
      case Reader::Bmp:
        return Picture(PictureKind::Bitmap, ReadBmp(file));
      case Reader::Ico:
        return Picture(PictureKind::Icon, ReadIco(file));
      case Reader::Emf:
        return Picture(PictureKind::Metafile, RenderEmf(file));
      case Reader::Wmf:
        return Picture(PictureKind::Metafile, RenderWmf(file));
      case Reader::None:
        break;
    }
  } catch (const std::bad_alloc&) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  return Picture();
}

std::optional<QSize> ProbePictureSize(const std::string& path) {
  try {
    const Reader reader = ReaderFor(path);
    if (reader == Reader::None) return std::nullopt;
    const FileSource file(path);
    switch (reader) {
      case Reader::Bmp:
        return ProbeBmpSize(file);
      case Reader::Ico:
        return ProbeIcoSize(file);
      case Reader::Emf:
        return ProbeEmfSize(file);
      case Reader::Wmf:
        return ProbeWmfSize(file);
      case Reader::None:
        break;
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
