#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/formats/CommandLineLimits.h"
#include "picture/ByteSource.h"
#include "picture/Picture.h"

// The command line chooses a picture's reader by its first bytes, not by its name: a PNG named
// .bmp is read as a PNG. The window keeps its four types, by extension.
// A YUV4MPEG2 stream is known the same way, as a sequence rather than a picture.
enum class ContentFormat { Bmp, Ico, Emf, Wmf, Png, Jpeg, Tiff, Webp, Netpbm, Y4m, Unknown };

// The format the first bytes of a file announce (at least 44 of them where the file has them).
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
