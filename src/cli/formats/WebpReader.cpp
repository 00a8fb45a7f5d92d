// WebP through libwebp's one-call decoder, into blue, green, red, alpha.
#include <webp/decode.h>

#include <string>
#include <vector>

#include "cli/formats/LibraryReaders.h"
#include "cli/formats/Samples.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

namespace {

[[noreturn]] void Invalid(const char* why) {
  throw PictureError(PictureFailure::NotValid, std::string("WebP image is not valid: ") + why);
}

}  // namespace

Raster ReadWebp(const ByteSource& file, const ReadLimits& limits) {
  if (file.Size() > limits.max_raster_bytes) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  std::vector<std::uint8_t> bytes(std::size_t(file.Size()));
  if (!file.ReadAt(0, bytes.data(), bytes.size())) Invalid("cannot be read");
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    Invalid("bad header");
  }
  if (features.width <= 0 || features.height <= 0) Invalid("bad size");
  Raster raster = CreateRaster(features.width, features.height, RasterFormat::Bgr24, limits);
  const std::size_t stride = 4 * std::size_t(features.width);
  if (std::uint64_t(stride) * std::uint64_t(features.height) > limits.max_raster_bytes) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  std::vector<std::uint8_t> bgra(stride * std::size_t(features.height));
  if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), bgra.data(), bgra.size(), int(stride)) ==
      nullptr) {
    Invalid("the data cannot be decoded");
  }
  for (int y = 0; y < features.height; ++y) {
    const std::uint8_t* in = bgra.data() + std::size_t(y) * stride;
    std::uint8_t* out = raster.Row(y);
    for (int x = 0; x < features.width; ++x, in += 4, out += 3) {
      out[0] = OverWhite(in[0], in[3]);
      out[1] = OverWhite(in[1], in[3]);
      out[2] = OverWhite(in[2], in[3]);
    }
  }
  return raster;
}
