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

bool Starts(const std::uint8_t* head, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(head, magic, length) == 0;
}

std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8); }

// A raster the command line's own readers give, as a picture.
template <Raster (*read)(const ByteSource&, const ReadLimits&)>
Picture Bitmap(const ByteSource& file, const ReadLimits& limits) {
  return Picture(PictureKind::Bitmap, read(file, limits));
}

// A metafile played by `render`, with what its playback left out. Its limits are the player's
// own.
Picture Played(Raster (*render)(const ByteSource&, const ReadLimits&, PlaybackStats&),
               const ByteSource& file) {
  PlaybackStats playback;
  Raster raster = render(file, ReadLimits{}, playback);
  return Picture(PictureKind::Metafile, std::move(raster), playback);
}

// In the order the message for unknown content names them.
constexpr ContentFormatRow kFormats[] = {
    {ContentFormat::Bmp, "BMP",
     [](const std::uint8_t* head, std::size_t size) { return Starts(head, size, "BM", 2); },
     Bitmap<ReadBmp>, OpenBmpRows, false},
    // ICONDIR: reserved 0, type 1 (icon).
    {ContentFormat::Ico, "ICO",
     [](const std::uint8_t* head, std::size_t size) { return Starts(head, size, "\0\0\1\0", 4); },
     [](const ByteSource& file, const ReadLimits& limits) {
       return Picture(PictureKind::Icon, ReadIco(file, limits));
     },
     nullptr, false},
    // EMR_HEADER (type 1) with the " EMF" signature at offset 40 ([MS-EMF] 2.3.4.2).
    {ContentFormat::Emf, "EMF",
     [](const std::uint8_t* head, std::size_t size) {
       return size >= 44 && std::memcmp(head, "\1\0\0\0", 4) == 0 &&
              std::memcmp(head + 40, " EMF", 4) == 0;
     },
     [](const ByteSource& file, const ReadLimits&) { return Played(QtReaders().render_emf, file); },
     nullptr, true},
    // The placeable header's key, or META_HEADER: type 1 or 2, 9 words, version 0x100 or 0x300
    // ([MS-WMF] 2.3.2.3, 2.3.2.2).
    {ContentFormat::Wmf, "WMF",
     [](const std::uint8_t* head, std::size_t size) {
       return Starts(head, size, "\xD7\xCD\xC6\x9A", 4) ||
              (size >= 6 && (U16(head) == 1 || U16(head) == 2) && U16(head + 2) == 9 &&
               (U16(head + 4) == 0x100 || U16(head + 4) == 0x300));
     },
     [](const ByteSource& file, const ReadLimits&) { return Played(QtReaders().render_wmf, file); },
     nullptr, true},
    {ContentFormat::Png, "PNG",
     [](const std::uint8_t* head, std::size_t size) {
       return Starts(head, size, "\x89PNG\r\n\x1a\n", 8);
     },
     Bitmap<ReadPng>, OpenPngRows, false},
    {ContentFormat::Jpeg, "JPEG",
     [](const std::uint8_t* head, std::size_t size) {
       return Starts(head, size, "\xFF\xD8\xFF", 3);
     },
     Bitmap<ReadJpeg>, OpenJpegRows, false},
    // Classic and BigTIFF, either byte order.
    {ContentFormat::Tiff, "TIFF",
     [](const std::uint8_t* head, std::size_t size) {
       return Starts(head, size, "II*\0", 4) || Starts(head, size, "MM\0*", 4) ||
              Starts(head, size, "II+\0", 4) || Starts(head, size, "MM\0+", 4);
     },
     Bitmap<ReadTiff>, OpenTiffRows, false},
    {ContentFormat::Webp, "WebP",
     [](const std::uint8_t* head, std::size_t size) {
       return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 &&
              std::memcmp(head + 8, "WEBP", 4) == 0;
     },
     Bitmap<ReadWebp>, nullptr, false},
    // P1 to P7: PBM, PGM and PPM in text and raw, and PAM.
    {ContentFormat::Netpbm, "netpbm",
     [](const std::uint8_t* head, std::size_t size) {
       return size >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7';
     },
     Bitmap<ReadNetpbm>, OpenNetpbmRows, false},
    // The whole of the magic and its space: raw frames may well start with a 'Y' (89).
    {ContentFormat::Y4m, "YUV4MPEG2",
     [](const std::uint8_t* head, std::size_t size) {
       return Starts(head, size, "YUV4MPEG2 ", 10);
     },
     nullptr, nullptr, false},
};

// "Unknown picture format (not BMP, ICO, ... or netpbm)": every format that is a picture.
std::string UnknownFormatMessage() {
  std::string names;
  std::size_t left =
      std::size_t(std::count_if(std::begin(kFormats), std::end(kFormats),
                                [](const auto& row) { return row.load != nullptr; }));
  for (const ContentFormatRow& row : kFormats) {
    if (row.load == nullptr) continue;
    names += row.name;
    --left;
    if (left > 1) names += ", ";
    if (left == 1) names += " or ";
  }
  return "Unknown picture format (not " + names + ")";
}

// Content no reader of ours recognises goes to the holder, whose reader for the extension says
// what is wrong with it ("Bitmap image is not valid" for a broken .bmp), with its own limits.
Picture LoadByExtension(const ByteSource& file, const std::string& path) {
  const PictureFormat* format = FormatOfName(path);
  if (format == nullptr) {
    throw PictureError(PictureFailure::UnknownExtension, UnknownFormatMessage());
  }
  PlaybackStats playback;
  Raster raster = format->read(file, playback);
  return Picture(format->kind, std::move(raster), playback);
}

}  // namespace

std::span<const ContentFormatRow> ContentFormats() { return kFormats; }

const ContentFormatRow* RowOf(ContentFormat format) {
  for (const ContentFormatRow& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

ContentFormat SniffFormat(const std::uint8_t* head, std::size_t size) {
  for (const ContentFormatRow& row : kFormats) {
    if (row.magic(head, size)) return row.format;
  }
  return ContentFormat::Unknown;
}

ContentFormat SniffSource(const ByteSource& file) {
  std::uint8_t head[kSniffBytes];
  const std::size_t size = std::size_t(std::min<std::uint64_t>(file.Size(), kSniffBytes));
  if (!file.ReadAt(0, head, size)) return ContentFormat::Unknown;
  return SniffFormat(head, size);
}

Picture LoadAs(ContentFormat format, const ByteSource& file, const std::string& path,
               const ReadLimits& limits) {
  const ContentFormatRow* row = RowOf(format);
  try {
    if (row != nullptr && row->load != nullptr) return row->load(file, limits);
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
