// The bitmap reader and the DIB decoder behind it: the input as a .bmp file, and the same bytes
// after the 14-byte file header as a packed DIB (the form metafiles carry).
#include <cstddef>
#include <cstdint>

#include "FuzzRaster.h"
#include "picture/BmpReader.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemorySource file(data, size);
  const ReadLimits limits = FuzzLimits();
  volatile std::uint64_t sink = 0;
  try {
    sink = sink + Touch(ReadBmp(file, limits));
  } catch (const PictureError&) {
  }
  (void)ProbeBmpSize(file);
  if (size > 14) {
    const SubSource dib(file, 14, size - 14);
    try {
      sink = sink + Touch(DecodePackedDib(dib, limits));
    } catch (const PictureError&) {
    }
  }
  return 0;
}
