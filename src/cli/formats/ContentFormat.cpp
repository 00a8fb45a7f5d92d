#include "cli/formats/ContentFormat.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "cli/formats/LibraryReaders.h"
#include "cli/formats/NetpbmReader.h"
#include "picture/BmpReader.h"
#include "picture/IcoReader.h"
#include "picture/PictureError.h"
#include "picture/PictureFormat.h"
#include "picture/QtReaders.h"

namespace {

constexpr std::size_t kHeadBytes = 44;

bool Starts(const std::uint8_t* head, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(head, magic, length) == 0;
}

std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8); }

}  // namespace

ContentFormat SniffFormat(const std::uint8_t* head, std::size_t size) {
  if (Starts(head, size, "\x89PNG\r\n\x1a\n", 8)) return ContentFormat::Png;
  if (Starts(head, size, "\xFF\xD8\xFF", 3)) return ContentFormat::Jpeg;
  if (Starts(head, size, "II*\0", 4) || Starts(head, size, "MM\0*", 4) ||
      Starts(head, size, "II+\0", 4) || Starts(head, size, "MM\0+", 4)) {
    return ContentFormat::Tiff;
  }
  if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
    return ContentFormat::Webp;
  }
  if (size >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') {
    return ContentFormat::Netpbm;
  }
  if (Starts(head, size, "BM", 2)) return ContentFormat::Bmp;
  // ICONDIR: reserved 0, type 1 (icon).
  if (Starts(head, size, "\0\0\1\0", 4)) return ContentFormat::Ico;
  // EMR_HEADER (type 1) with the " EMF" signature at offset 40 ([MS-EMF] 2.3.4.2).
  if (size >= 44 && std::memcmp(head, "\1\0\0\0", 4) == 0 &&
      std::memcmp(head + 40, " EMF", 4) == 0) {
    return ContentFormat::Emf;
  }
  // The placeable header's key, or META_HEADER: type 1 or 2, 9 words, version 0x100 or 0x300
  // ([MS-WMF] 2.3.2.3, 2.3.2.2).
  if (Starts(head, size, "\xD7\xCD\xC6\x9A", 4)) return ContentFormat::Wmf;
  if (size >= 6 && (U16(head) == 1 || U16(head) == 2) && U16(head + 2) == 9 &&
      (U16(head + 4) == 0x100 || U16(head + 4) == 0x300)) {
    return ContentFormat::Wmf;
  }
  // The whole of the magic and its space: raw frames may well start with a 'Y' (89).
  if (Starts(head, size, "YUV4MPEG2 ", 10)) return ContentFormat::Y4m;
  return ContentFormat::Unknown;
}

ContentFormat SniffSource(const ByteSource& file) {
  std::uint8_t head[kHeadBytes];
  const std::size_t size = std::size_t(std::min<std::uint64_t>(file.Size(), kHeadBytes));
  if (!file.ReadAt(0, head, size)) return ContentFormat::Unknown;
  return SniffFormat(head, size);
}

namespace {

// A metafile played by `render`, with what its playback left out.
Picture Played(Raster (*render)(const ByteSource&, const ReadLimits&, PlaybackStats&),
               const ByteSource& file) {
  PlaybackStats playback;
  Raster raster = render(file, ReadLimits{}, playback);
  return Picture(PictureKind::Metafile, std::move(raster), playback);
}

// Content no reader of ours recognises goes to the holder, whose reader for the extension says
// what is wrong with it ("Bitmap image is not valid" for a broken .bmp), with its own limits.
Picture LoadByExtension(const ByteSource& file, const std::string& path) {
  const PictureFormat* format = FormatOfName(path);
  if (format == nullptr) {
    throw PictureError(PictureFailure::UnknownExtension,
                       "Unknown picture format (not BMP, ICO, EMF, WMF, PNG, JPEG, TIFF, WebP or "
                       "netpbm)");
  }
  PlaybackStats playback;
  Raster raster = format->read(file, playback);
  return Picture(format->kind, std::move(raster), playback);
}

}  // namespace

Picture LoadAs(ContentFormat format, const ByteSource& file, const std::string& path,
               const ReadLimits& limits) {
  try {
    switch (format) {
      case ContentFormat::Bmp:
        return Picture(PictureKind::Bitmap, ReadBmp(file, limits));
      case ContentFormat::Ico:
        return Picture(PictureKind::Icon, ReadIco(file, limits));
      case ContentFormat::Emf:
        return Played(QtReaders().render_emf, file);
      case ContentFormat::Wmf:
        return Played(QtReaders().render_wmf, file);
      case ContentFormat::Png:
        return Picture(PictureKind::Bitmap, ReadPng(file, limits));
      case ContentFormat::Jpeg:
        return Picture(PictureKind::Bitmap, ReadJpeg(file, limits));
      case ContentFormat::Tiff:
        return Picture(PictureKind::Bitmap, ReadTiff(file, limits));
      case ContentFormat::Webp:
        return Picture(PictureKind::Bitmap, ReadWebp(file, limits));
      case ContentFormat::Netpbm:
        return Picture(PictureKind::Bitmap, ReadNetpbm(file, limits));
      case ContentFormat::Y4m:
      case ContentFormat::Unknown:
        break;
    }
    return LoadByExtension(file, path);
  } catch (const std::bad_alloc&) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
}

Picture LoadByContent(const ByteSource& file, const ReadLimits& limits) {
  return LoadAs(SniffSource(file), file, {}, limits);
}

Picture LoadByContent(const std::string& path) {
  const FileSource file(path);
  return LoadAs(SniffSource(file), file, path);
}
