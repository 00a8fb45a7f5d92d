// The command line's entry point for a picture file: the first bytes choose the reader (BMP,
// ICO, PNG through libspng, JPEG through libjpeg-turbo, TIFF through libtiff, WebP through
// libwebp, netpbm), which decodes within the fuzz budget. Metafiles, which need Qt's
// application object, have fuzz targets of their own and are passed over here.
#include <cstddef>
#include <cstdint>

#include "FuzzRaster.h"
#include "cli/formats/ContentFormat.h"
#include "picture/PictureError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ContentFormat format = SniffFormat(data, size);
  if (format == ContentFormat::Emf || format == ContentFormat::Wmf) return 0;
  const MemorySource file(data, size);
  volatile std::uint64_t sink = 0;
  try {
    sink = sink + Touch(LoadByContent(file, FuzzLimits()).Bitmap());
  } catch (const PictureError&) {
  }
  return 0;
}
