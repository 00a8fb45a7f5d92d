#pragma once

// The body both metafile fuzz targets share: play arbitrary bytes into a small raster, so that
// every record reaches the QPainter output while each run stays quick.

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

template <typename Probe, typename Render>
int Play(char* name, const std::uint8_t* data, std::size_t size, Probe probe, Render render) {
  EnsureApplication(name);
  const MemorySource file(data, size);
  ReadLimits limits;
  limits.max_metafile_pixels = 1u << 18;
  try {
    (void)probe(file);
    const Raster raster = render(file, limits);
    (void)raster;
  } catch (const PictureError&) {
  }
  return 0;
}

}  // namespace fuzz_metafile
