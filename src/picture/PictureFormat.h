#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "picture/ByteSource.h"
#include "picture/PictureSize.h"
#include "picture/PlaybackStats.h"
#include "picture/Raster.h"

enum class PictureKind { Empty, Bitmap, Icon, Metafile };

// One file format the picture holder reads. The formats are the rows of one table, which the
// holder's loading and probing, the open dialog's file types and the command line's help all
// read: a new format is a new row.
struct PictureFormat {
  const char* extension;  // lower case, without the dot; a name matches it in any case
  PictureKind kind;
  const char* label;  // the open dialog's name for the format's files: "Bitmaps"
  // The picture's bitmap form; raises PictureError with the user's message. A metafile counts
  // in `stats` what its playback left out.
  Raster (*read)(const ByteSource& file, PlaybackStats& stats);
  // Width and height from the header alone, without decoding; nullopt when the file is not
  // one of this format. Raises a PictureError only when the format's readers can't be had
  // (QtReaders).
  std::optional<PictureSize> (*probe)(const ByteSource& file);
  // Whether reading needs a QGuiApplication (metafile text is drawn with Qt's fonts); such a
  // format is read through QtReaders().
  bool needs_gui_application;
};

// Every format, in the order the open dialog lists them.
std::span<const PictureFormat> PictureFormats();

// The format a file's name gives by its extension (the text after the last dot of its last
// component, any case), or nullptr when no format has that extension.
const PictureFormat* FormatOfName(const std::string& path);

// The extension FormatOfName goes by, without its dot, as written in the name; "" when there is
// none.
std::string ExtensionOf(const std::string& path);

// Whether the holder would play the file as a metafile (its text needs Qt's font machinery, and so
// an application object), going by the same extension rule.
bool IsMetafileName(const std::string& path);

// Every format's extension, each behind `prefix`, joined by `separator`: ("*.", ";") gives
// "*.bmp;*.ico;*.emf;*.wmf".
std::string JoinedExtensions(std::string_view prefix, std::string_view separator);
