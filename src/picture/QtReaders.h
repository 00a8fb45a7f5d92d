#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "picture/ByteSource.h"
#include "picture/PictureSize.h"
#include "picture/PlaybackStats.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// The readers that need Qt: the metafile player (its text is drawn with Qt's fonts) and the
// PNG decoding of an icon's PNG entries. Everything else the picture holder reads is plain C++,
// so a program that never meets such a file never loads Qt's libraries.
//
// They live in src/picture/qt and src/picture/metafile, built two ways: as objects a program
// links in (the window, the tests), and as a module, zento-tarnel-qt-readers.so, that
// zento-psnr loads on first need. Either way they come as one table, found by the C name
// zt_qt_readers_v1. The module is built with the program from the same sources, so the table's
// functions share the program's types and raise its exceptions (PictureError, std::bad_alloc)
// as the readers always have; only the lookup goes by a C name.

// An application object started for a program without one (see start_application).
struct QtApplicationHandle;

struct QtReaderTable {
  // kQtReaderTableVersion, and the table's size: a module from another build is refused.
  std::uint32_t version;
  std::uint32_t size;
  // The metafile player (picture/metafile/Metafile.h): what playback left out is counted in
  // `stats`.
  Raster (*render_emf)(const ByteSource& file, const ReadLimits& limits, PlaybackStats& stats);
  Raster (*render_wmf)(const ByteSource& file, const ReadLimits& limits, PlaybackStats& stats);
  std::optional<PictureSize> (*probe_emf)(const ByteSource& file);
  std::optional<PictureSize> (*probe_wmf)(const ByteSource& file);
  // An icon's PNG entry of `width` x `height` pixels, whose chunks the icon reader has checked:
  // its pixels over opaque white as a Bgr24 raster. Raises PictureError("Icon image is not
  // valid") when it does not decode to that size, or "Out of memory".
  Raster (*decode_icon_png)(const std::uint8_t* data, std::size_t size, int width, int height,
                            const ReadLimits& limits);
  // For a program that has no application object of its own (the command line): starts one
  // on the offscreen platform, on the calling thread, which must be the program's main thread,
  // writing nothing to the file system and keeping Qt's messages off standard error except a
  // fatal one, which is printed after "<program_name>: ". Metafile text needs it.
  QtApplicationHandle* (*start_application)(const char* program_name, char* program_path);
  void (*stop_application)(QtApplicationHandle* application);
};

inline constexpr std::uint32_t kQtReaderTableVersion = 2;
inline constexpr const char* kQtReaderEntryName = "zt_qt_readers_v1";

// What a loader gives: the table, or why there is none (the module missing, or from another
// build), said as the user is to read it.
struct QtReaderLoad {
  const QtReaderTable* table = nullptr;
  std::string error;
};

// Sets how a program without the readers linked in finds them (the command line loads the
// module). Called once, before any picture is read.
void SetQtReaderLoader(QtReaderLoad (*loader)());

// The readers: those linked into the program, else those the loader finds, asked once per
// process (from any thread). Raises PictureError(PictureFailure::ReaderMissing, <why>) when
// there are none.
const QtReaderTable& QtReaders();
