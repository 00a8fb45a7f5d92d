// Plays arbitrary bytes as an old-style Windows metafile, drawing into a raster: the
// reader, the device context and the QPainter output all run. FuzzMetafile.h says how big the
// output may be; a bigger picture is refused with "Out of memory".
#include <cstddef>
#include <cstdint>

#include "FuzzMetafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static char name[] = "wmf-fuzzer";
  return fuzz_metafile::Play(
      name, data, size, [](const ByteSource& file) { return ProbeWmfSize(file); },
      [](const ByteSource& file, const ReadLimits& limits) { return RenderWmf(file, limits); });
}
