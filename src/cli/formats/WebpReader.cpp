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

// The largest side either coding of a still picture can store.
constexpr int kMostSide = 16384;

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
  // Decided from the header, before any memory is claimed for pixels: the frames of an
  // animation are not read, and a still picture's sides are 14-bit numbers in both codings.
  if (features.has_animation) Invalid("animation is not read");
  if (features.width <= 0 || features.height <= 0) Invalid("bad size");
  if (features.width > kMostSide || features.height > kMostSide) {
    Invalid("sides beyond 16384 pixels");
  }
  Raster raster = CreateRaster(features.width, features.height, RasterFormat::Bgr24, limits);
  // Decoded as blue, green, red, alpha into a picture of its own, charged to the process's
  // memory like any other and not cleared first: untouched pages of a file found broken early
  // cost nothing.
  Raster bgra = CreateRaster(features.width, features.height, RasterFormat::Bgrx32, limits);
  if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), bgra.Row(0), bgra.Stride() * bgra.Height(),
                         int(bgra.Stride())) == nullptr) {
    Invalid("the data cannot be decoded");
  }
  for (int y = 0; y < features.height; ++y) {
    const std::uint8_t* in = bgra.Row(y);
    std::uint8_t* out = raster.Row(y);
    for (int x = 0; x < features.width; ++x, in += 4, out += 3) {
      out[0] = OverWhite(in[0], in[3]);
      out[1] = OverWhite(in[1], in[3]);
      out[2] = OverWhite(in[2], in[3]);
    }
  }
  return raster;
}
