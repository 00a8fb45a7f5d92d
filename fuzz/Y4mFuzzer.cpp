// The YUV4MPEG2 reader: every input as a stream, each frame read whole then measured against
// the one before it (PSNR of each plane and SSIM of Y), as the command line does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "cli/video/FrameSource.h"
#include "cli/video/VideoFigures.h"
#include "picture/PictureError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const std::unique_ptr<FrameSource> source = OpenY4m(MemoryByteInput(data, size));
    if (!source->FrameMayFollow()) return 0;
    const std::uint64_t bytes = source->Geometry().FrameBytes();
    std::vector<std::uint8_t> frames[2] = {std::vector<std::uint8_t>(bytes),
                                           std::vector<std::uint8_t>(bytes)};
    volatile double sink = 0;
    for (int slot = 0; source->ReadFrame(frames[slot].data()); slot ^= 1) {
      const FrameFigures figures =
          MeasureFrame(source->Geometry(), frames[slot].data(), frames[slot ^ 1].data(), true);
      sink = sink + double(figures.sse[0] + figures.sse[1] + figures.sse[2]) +
             figures.ssim_y.value_or(0);
    }
  } catch (const PictureError&) {
  }
  return 0;
}
