#pragma once

// The body both metafile fuzz targets share: play arbitrary bytes into a raster, so that every
// record reaches the QPainter output.
//
// Two modes. By default pictures are capped at 512 × 512 pixels, so that each run is quick and
// the fuzzer explores records. With ZT_FUZZ_NATURAL_SIZE=1 in the environment a picture plays
// at its natural size up to 2048 × 2048 pixels' worth (larger ones are refused, as any picture
// above the cap is), so that a file buying minutes of work shows up as a timeout: run it with
// -timeout=2.

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"

namespace fuzz_metafile {

// Text needs Qt's font database; the offscreen platform needs no display.
inline void EnsureApplication(char* name) {
  if (QGuiApplication::instance() != nullptr) return;
  static int argc = 1;
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
}

inline ReadLimits Limits() {
  static const bool natural = qEnvironmentVariableIntValue("ZT_FUZZ_NATURAL_SIZE") != 0;
  ReadLimits limits;
  limits.max_metafile_pixels = natural ? 2048u * 2048u : 512u * 512u;
  // Within what a fuzzer's memory limit allows for the raster and a record's bitmap.
  limits.max_raster_bytes = 256u << 20;
  return limits;
}

template <typename Probe, typename Render>
int Play(char* name, const std::uint8_t* data, std::size_t size, Probe probe, Render render) {
  EnsureApplication(name);
  const MemorySource file(data, size);
  try {
    (void)probe(file);
    const Raster raster = render(file, Limits());
    (void)raster;
  } catch (const PictureError&) {
  }
  return 0;
}

}  // namespace fuzz_metafile
