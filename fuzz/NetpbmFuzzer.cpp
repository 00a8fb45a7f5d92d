// The netpbm reader: every input as a PBM, PGM, PPM or PAM file.
#include <cstddef>
#include <cstdint>

#include "FuzzRaster.h"
#include "cli/formats/NetpbmReader.h"
#include "picture/PictureError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemorySource file(data, size);
  volatile std::uint64_t sink = 0;
  try {
    sink = sink + Touch(ReadNetpbm(file, FuzzLimits()));
  } catch (const PictureError&) {
  }
  return 0;
}
