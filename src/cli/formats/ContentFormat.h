#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cli/formats/CommandLineLimits.h"
#include "cli/formats/RowStream.h"
#include "picture/ByteSource.h"
#include "picture/Picture.h"

// The command line chooses a picture's reader by its first bytes, not by its name: a PNG named
// .bmp is read as a PNG. The window keeps its four types, by extension. A YUV4MPEG2 stream is
// known the same way, as a sequence rather than a picture.
enum class ContentFormat { Bmp, Ico, Emf, Wmf, Png, Jpeg, Tiff, Webp, Netpbm, Y4m, Unknown };

// One format the command line knows by content. The formats are the rows of one table, which
// the sniffing, the choice to start Qt, the loader, the row streams and the message for unknown
// content all read: a new format is a new row.
struct ContentFormatRow {
  ContentFormat format;
  const char* name;  // as the message for unknown content lists it: "PNG"
  // Whether a file that starts with `head` is of this format. `size` is the file's first
  // kSniffBytes or all of it when shorter; no two rows accept the same bytes.
  bool (*magic)(const std::uint8_t* head, std::size_t size);
  // The whole picture, within `limits`; raises PictureError with the user's message. nullptr
  // for a format that is no picture (a sequence of video frames).
  Picture (*load)(const ByteSource& file, const ReadLimits& limits);
  // The picture read a row at a time, never held; nullptr where it is only loaded whole. The
  // function itself gives nullptr for a file whose layout is not read a row at a time (an
  // interlaced PNG), and raises PictureError as `load` would for a file broken in its header.
  std::unique_ptr<RowStream> (*open_rows)(const std::string& path);
  // Whether reading it needs Qt's application object (metafile text is drawn with Qt's fonts).
  bool needs_qt_application;
};

// How many of a file's first bytes the magic tests see.
inline constexpr std::size_t kSniffBytes = 44;

// Every format the command line knows by content.
std::span<const ContentFormatRow> ContentFormats();

// The row of `format`; nullptr for Unknown.
const ContentFormatRow* RowOf(ContentFormat format);

// The format the first bytes of a file announce (kSniffBytes of them where the file has them).
ContentFormat SniffFormat(const std::uint8_t* head, std::size_t size);

// The format `file` announces by its first bytes (as SniffFormat); Unknown when they can't be
// read.
ContentFormat SniffSource(const ByteSource& file);

// `file`, whose content is `format`, as a picture. Content that is no picture format goes to the
// holder's reader for the extension of `path` (which names a broken .bmp as a bitmap), else is
// refused as of an unknown format. Raises PictureError as Picture::Load does.
Picture LoadAs(ContentFormat format, const ByteSource& file, const std::string& path,
               const ReadLimits& limits = CommandLineLimits());

// Loads a picture by its content, the file opened once: LoadAs with the format of its first
// bytes. From memory, there is no name for the holder to go by.
Picture LoadByContent(const std::string& path);
Picture LoadByContent(const ByteSource& file, const ReadLimits& limits = CommandLineLimits());
