// The command line's entry point for a picture file: the first bytes choose the reader (BMP,
// ICO, PNG through libspng, JPEG through libjpeg-turbo, TIFF through libtiff, WebP through
// libwebp, netpbm), which decodes within the fuzz budget. Metafiles, which need Qt's
// application object, have fuzz targets of their own and are passed over here.
//
// Each input is also read as a pair is streamed, a row at a time from a file (an anonymous one
// in memory), where the stream's rows fit the same budget.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzRaster.h"
#include "cli/InputFile.h"
#include "cli/formats/ContentFormat.h"
#include "picture/PictureError.h"

namespace {

// Decodes every row of the input as a row stream.
std::uint64_t Stream(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::uint64_t sum = 0;
  if (write(fd, data, size) == ssize_t(size)) {
    try {
      const auto rows = OpenRowStream("/proc/self/fd/" + std::to_string(fd));
      if (rows && rows->Width() > 0 &&
          std::uint64_t(rows->Width()) * 64 <= FuzzLimits().max_raster_bytes) {
        rows->Decode(!rows->CanGoDown(),
                     [&](std::int64_t y, const Colour* colours) { sum += colours[0] + y; });
      }
    } catch (const PictureError&) {
    }
  }
  close(fd);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ContentFormat format = SniffFormat(data, size);
  if (format == ContentFormat::Emf || format == ContentFormat::Wmf) return 0;
  const MemorySource file(data, size);
  volatile std::uint64_t sink = 0;
  try {
    sink = sink + Touch(LoadByContent(file, FuzzLimits()).Bitmap());
  } catch (const PictureError&) {
  }
  sink = sink + Stream(data, size);
  return 0;
}
