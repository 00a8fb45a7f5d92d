#include "picture/PictureFormat.h"

#include <algorithm>
#include <cctype>

#include "picture/BmpReader.h"
#include "picture/IcoReader.h"
#include "picture/QtReaders.h"

namespace {

constexpr PictureFormat kFormats[] = {
    {"bmp", PictureKind::Bitmap, "Bitmaps",
     [](const ByteSource& file, PlaybackStats&) { return ReadBmp(file); }, ProbeBmpSize, false},
    {"ico", PictureKind::Icon, "Icons",
     [](const ByteSource& file, PlaybackStats&) { return ReadIco(file); }, ProbeIcoSize, false},
    {"emf", PictureKind::Metafile, "Enhanced Metafiles",
     [](const ByteSource& file, PlaybackStats& stats) {
       return QtReaders().render_emf(file, ReadLimits{}, stats);
     },
     [](const ByteSource& file) { return QtReaders().probe_emf(file); }, true},
    {"wmf", PictureKind::Metafile, "Metafiles",
     [](const ByteSource& file, PlaybackStats& stats) {
       return QtReaders().render_wmf(file, ReadLimits{}, stats);
     },
     [](const ByteSource& file) { return QtReaders().probe_wmf(file); }, true},
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::span<const PictureFormat> PictureFormats() { return kFormats; }

std::string ExtensionOf(const std::string& path) {
  const std::size_t name = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return "";
  return path.substr(dot + 1);
}

const PictureFormat* FormatOfName(const std::string& path) {
  const std::string extension = Lower(ExtensionOf(path));
  for (const PictureFormat& format : kFormats) {
    if (extension == format.extension) return &format;
  }
  return nullptr;
}

bool IsMetafileName(const std::string& path) {
  const PictureFormat* format = FormatOfName(path);
  return format != nullptr && format->needs_gui_application;
}

std::string JoinedExtensions(std::string_view prefix, std::string_view separator) {
  std::string joined;
  for (const PictureFormat& format : kFormats) {
    if (!joined.empty()) joined += separator;
    joined += prefix;
    joined += format.extension;
  }
  return joined;
}
