// PNG through libspng, its progressive row interface where the image is not interlaced.
#include <spng.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/formats/LibraryReaders.h"
#include "cli/formats/RowStream.h"
#include "cli/formats/Samples.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

namespace {

[[noreturn]] void Invalid(int error) {
  throw PictureError(PictureFailure::NotValid,
                     std::string("PNG image is not valid: ") + spng_strerror(error));
}

struct Stream {
  const ByteSource& file;
  std::uint64_t offset = 0;
};

int ReadFromSource(spng_ctx*, void* user, void* dst, std::size_t length) {
  auto* stream = static_cast<Stream*>(user);
  if (!stream->file.ReadAt(stream->offset, dst, length)) return SPNG_IO_EOF;
  stream->offset += length;
  return 0;
}

// One decoded RGBA row (8 or 16 bits a sample) into the raster's blue, green, red.
void PutRow(const std::uint8_t* rgba, bool sixteen, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 3) {
    std::uint8_t s[4];
    if (sixteen) {
      const auto* p = reinterpret_cast<const std::uint16_t*>(rgba) + 4 * std::size_t(x);
      for (int k = 0; k < 4; ++k) s[k] = ScaleSample(p[k], 65535);  // host order
    } else {
      for (int k = 0; k < 4; ++k) s[k] = rgba[4 * std::size_t(x) + std::size_t(k)];
    }
    out[0] = OverWhite(s[2], s[3]);
    out[1] = OverWhite(s[1], s[3]);
    out[2] = OverWhite(s[0], s[3]);
  }
}

}  // namespace

Raster ReadPng(const ByteSource& file, const ReadLimits& limits) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  Stream stream{file};
  // Ancillary chunks are skipped unread beyond these sizes rather than held.
  spng_set_chunk_limits(ctx.get(), 1u << 26, 1u << 26);
  if (const int e = spng_set_png_stream(ctx.get(), ReadFromSource, &stream)) Invalid(e);
  spng_ihdr ihdr{};
  if (const int e = spng_get_ihdr(ctx.get(), &ihdr)) Invalid(e);
  if (ihdr.width > 0x7FFFFFFF || ihdr.height > 0x7FFFFFFF) Invalid(SPNG_EWIDTH);
  const int width = int(ihdr.width), height = int(ihdr.height);
  const bool sixteen = ihdr.bit_depth == 16;
  const int format = sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  Raster raster = CreateRaster(width, height, RasterFormat::Bgr24, limits);
  std::size_t image_bytes = 0;
  if (const int e = spng_decoded_image_size(ctx.get(), format, &image_bytes)) Invalid(e);
  const std::size_t row_bytes = image_bytes / std::size_t(height);

  if (ihdr.interlace_method == SPNG_INTERLACE_NONE) {
    // Row by row: only one decoded row is held beside the raster.
    if (const int e = spng_decode_image(ctx.get(), nullptr, 0, format,
                                        SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
      Invalid(e);
    }
    std::vector<std::uint16_t> row((row_bytes + 1) / 2);  // 16-bit aligned
    for (int y = 0; y < height; ++y) {
      const int e = spng_decode_row(ctx.get(), row.data(), row_bytes);
      if (e != 0 && !(e == SPNG_EOI && y == height - 1)) Invalid(e);
      PutRow(reinterpret_cast<const std::uint8_t*>(row.data()), sixteen, width, raster.Row(y));
    }
  } else {
    // Adam7 passes fill rows out of order: the decoded image is held whole.
    if (std::uint64_t(image_bytes) > limits.max_raster_bytes) {
      throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
    }
    std::vector<std::uint16_t> image((image_bytes + 1) / 2);
    if (const int e =
            spng_decode_image(ctx.get(), image.data(), image_bytes, format, SPNG_DECODE_TRNS)) {
      Invalid(e);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    for (int y = 0; y < height; ++y) {
      PutRow(bytes + std::size_t(y) * row_bytes, sixteen, width, raster.Row(y));
    }
  }
  return raster;
}

namespace {

// A PNG handed out a row at a time through libspng's progressive decoder.
class PngRows final : public TopDownRowStream {
 public:
  explicit PngRows(const std::string& path)
      : file_(path), stream_{file_}, ctx_(spng_ctx_new(0), spng_ctx_free) {
    if (!ctx_) throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
    spng_set_chunk_limits(ctx_.get(), 1u << 26, 1u << 26);
    if (const int e = spng_set_png_stream(ctx_.get(), ReadFromSource, &stream_)) Invalid(e);
    if (const int e = spng_get_ihdr(ctx_.get(), &ihdr_)) Invalid(e);
    if (ihdr_.width > 0x7FFFFFFF || ihdr_.height > 0x7FFFFFFF) Invalid(SPNG_EWIDTH);
  }

  bool Interlaced() const { return ihdr_.interlace_method != SPNG_INTERLACE_NONE; }
  std::int64_t Width() const override { return ihdr_.width; }
  std::int64_t Height() const override { return ihdr_.height; }

  void Decode(bool, const RowSink& sink) const override {
    const bool sixteen = ihdr_.bit_depth == 16;
    const int format = sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    const std::size_t width = ihdr_.width;
    const std::size_t row_bytes = width * (sixteen ? 8 : 4);
    if (const int e = spng_decode_image(ctx_.get(), nullptr, 0, format,
                                        SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
      Invalid(e);
    }
    std::vector<std::uint16_t> row((row_bytes + 1) / 2);
    std::vector<std::uint8_t> bgr(3 * width);
    std::vector<Colour> colours(width);
    for (std::uint32_t y = 0; y < ihdr_.height; ++y) {
      const int e = spng_decode_row(ctx_.get(), row.data(), row_bytes);
      if (e != 0 && !(e == SPNG_EOI && y + 1 == ihdr_.height)) Invalid(e);
      PutRow(reinterpret_cast<const std::uint8_t*>(row.data()), sixteen, int(width), bgr.data());
      ColoursOfPacked(bgr.data(), ChannelOrder::Bgr, width, colours.data());
      sink(std::int64_t(y), colours.data());
    }
  }

 private:
  FileSource file_;
  mutable Stream stream_;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx_;
  spng_ihdr ihdr_{};
};

}  // namespace

std::unique_ptr<RowStream> OpenPngRows(const std::string& path) {
  auto rows = std::make_unique<PngRows>(path);
  if (rows->Interlaced()) return nullptr;
  return rows;
}
