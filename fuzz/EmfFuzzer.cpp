// Plays arbitrary bytes as an enhanced metafile, drawing into a raster: the
// reader, the device context and the QPainter output all run. The output is capped small so
// that an iteration stays fast; a bigger picture is refused with "Out of memory".
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "ByteSource.h"
#include "PictureError.h"
#include "metafile/Metafile.h"

namespace {

// Text needs Qt's font database; the offscreen platform needs no display.
void EnsureApplication() {
  if (QGuiApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "emf-fuzzer";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureApplication();
  const MemorySource file(data, size);
  MetafileLimits limits;
  limits.maxPixels = 1u << 18;
  try {
    (void)ProbeEmfSize(file);
    const Raster raster = RenderEmf(file, limits);
    (void)raster;
  } catch (const PictureError&) {
  }
  return 0;
}
