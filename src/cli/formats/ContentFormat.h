#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/ByteSource.h"
#include "picture/Picture.h"
#include "picture/ReadLimits.h"

// The command line chooses a picture's reader by its first bytes, not by its name: a PNG named
// .bmp is read as a PNG. The window keeps its four types, by extension.
enum class ContentFormat { Bmp, Ico, Emf, Wmf, Png, Jpeg, Tiff, Webp, Netpbm, Unknown };

// The format the first bytes of a file announce (at least 44 of them where the file has them).
ContentFormat SniffFormat(const std::uint8_t* head, std::size_t size);

// The format of the file at `path`; Unknown when it can't be opened or read.
ContentFormat SniffFile(const std::string& path);

// What the command line reads with, loaded or streamed: the holder's limits, and RLE bitmaps
// that leave more than ReadLimits::kMostMadeUp pixels undefined beyond those they code refused,
// since a number is printed only for a picture the file holds.
inline ReadLimits CommandLineLimits() {
  ReadLimits limits;
  limits.max_rle_skipped_pixels = ReadLimits::kMostMadeUp;
  return limits;
}

// Loads a picture by its content. A file whose content is none of the formats goes to the
// holder, which goes by its extension (and names a broken .bmp as a bitmap). Raises
// PictureError as Picture::Load does.
Picture LoadByContent(const std::string& path);
Picture LoadByContent(const ByteSource& file, const ReadLimits& limits = CommandLineLimits());

// Whether the file is a metafile by content: its text needs Qt's application object.
bool NeedsApplicationObject(const std::string& path);
