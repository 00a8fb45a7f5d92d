// PNG through libspng, its progressive row interface for every file: Adam7 passes are laid into
// their rows as they come, so no decoded image is held beside the raster.
//
// libspng is fed the file's critical chunks and tRNS only, from a map of the chunks made before
// anything is decoded: text, profiles and every other ancillary chunk, however large or
// numerous, are skipped unread, as nothing in them changes a measured sample. The map also
// settles, from the header and the file's length alone, that the file is whole (every chunk in
// it, an IEND at the end) and long enough for its sides, so that a small file declaring a huge
// picture is refused as broken before any memory is claimed for its pixels.
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/formats/LibraryReaders.h"
#include "cli/formats/RowStream.h"
#include "cli/formats/Samples.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

namespace {

[[noreturn]] void Invalid(const std::string& why) {
  throw PictureError(PictureFailure::NotValid, "PNG image is not valid: " + why);
}
[[noreturn]] void Invalid(int error) { Invalid(spng_strerror(error)); }

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The most bytes one byte of deflate data can stand for: a match of 258 bytes coded in two bits.
constexpr std::uint64_t kDeflateMostRatio = 1032;

// The stretches of the file libspng reads, in order, and what the map learnt on the way.
struct ChunkMap {
  struct Range {
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Range> kept;
  std::uint64_t kept_size = 0;
  std::uint64_t idat_bytes = 0;
};

void Keep(ChunkMap& map, std::uint64_t offset, std::uint64_t size) {
  if (!map.kept.empty() && map.kept.back().offset + map.kept.back().size == offset) {
    map.kept.back().size += size;
  } else {
    map.kept.push_back({offset, size});
  }
  map.kept_size += size;
}

// Walks the chunks from the signature to IEND, reading their headers only. Raises
// PictureError for a file that is cut short or ends without IEND.
ChunkMap MapChunks(const ByteSource& file) {
  constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t head[8];
  if (!file.ReadAt(0, head, 8) || std::memcmp(head, kSignature, 8) != 0) {
    Invalid(SPNG_ESIGNATURE);
  }
  ChunkMap map;
  Keep(map, 0, 8);
  std::uint64_t offset = 8;
  for (;;) {
    if (!file.ReadAt(offset, head, 8)) Invalid("the file ends before its IEND chunk");
    const std::uint64_t length = Be32(head);
    if (length > 0x7FFFFFFF) Invalid(SPNG_ECHUNK_SIZE);
    if (!file.Holds(offset, 12 + length)) Invalid("a chunk runs past the end of the file");
    const bool critical = (head[4] & 0x20) == 0;
    if (critical || std::memcmp(head + 4, "tRNS", 4) == 0) Keep(map, offset, 12 + length);
    if (std::memcmp(head + 4, "IDAT", 4) == 0) map.idat_bytes += length;
    offset += 12 + length;
    if (std::memcmp(head + 4, "IEND", 4) == 0) return map;
  }
}

// What libspng reads: the kept stretches of the file, one after the other.
struct Feed {
  const ByteSource* file;
  const ChunkMap* map;
  std::size_t range = 0;
  std::uint64_t within = 0;
};

int ReadFromFeed(spng_ctx*, void* user, void* dst, std::size_t length) {
  auto* feed = static_cast<Feed*>(user);
  auto* out = static_cast<std::uint8_t*>(dst);
  while (length > 0) {
    if (feed->range == feed->map->kept.size()) return SPNG_IO_EOF;
    const ChunkMap::Range& r = feed->map->kept[feed->range];
    const std::size_t n = std::size_t(std::min<std::uint64_t>(length, r.size - feed->within));
    if (!feed->file->ReadAt(r.offset + feed->within, out, n)) return SPNG_IO_ERROR;
    out += n;
    length -= n;
    feed->within += n;
    if (feed->within == r.size) {
      ++feed->range;
      feed->within = 0;
    }
  }
  return 0;
}

// One decoded RGBA pixel (8 or 16 bits a sample) into the raster's blue, green, red.
void PutPixel(const std::uint8_t* rgba, bool sixteen, std::uint8_t* out) {
  std::uint8_t s[4];
  if (sixteen) {
    std::uint16_t p[4];
    std::memcpy(p, rgba, sizeof p);
    for (int k = 0; k < 4; ++k) s[k] = ScaleSample(p[k], 65535);  // host order
  } else {
    std::memcpy(s, rgba, 4);
  }
  out[0] = OverWhite(s[2], s[3]);
  out[1] = OverWhite(s[1], s[3]);
  out[2] = OverWhite(s[0], s[3]);
}

// Where the pixels of each Adam7 pass lie in their rows: the first column and the step.
constexpr std::array<int, 7> kPassFirstColumn = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<int, 7> kPassColumnStep = {8, 8, 4, 4, 2, 2, 1};

// A PNG file opened for decoding: its chunks mapped and checked, its header read.
class PngDecoder {
 public:
  explicit PngDecoder(const ByteSource& file)
      : file_(file), map_(MapChunks(file)), ctx_(spng_ctx_new(0), spng_ctx_free) {
    if (!ctx_) throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
    feed_ = {&file_, &map_};
    if (const int e = spng_set_png_stream(ctx_.get(), ReadFromFeed, &feed_)) Invalid(e);
    if (const int e = spng_get_ihdr(ctx_.get(), &ihdr_)) Invalid(e);
    if (ihdr_.width > 0x7FFFFFFF || ihdr_.height > 0x7FFFFFFF) Invalid(SPNG_EWIDTH);
    // Every stored bit of the picture is inflated from the IDAT chunks, which can't hold less
    // than a 1032th of it.
    using Wide = long double;  // 2^31 x 2^31 x 64 bits overflow 64 bits
    const Wide bits = Wide(ihdr_.bit_depth) * Channels(ihdr_.color_type);
    if (Wide(map_.idat_bytes) * kDeflateMostRatio < Wide(ihdr_.width) * ihdr_.height * bits / 8) {
      Invalid("the file is too short for a picture of " + std::to_string(ihdr_.width) + " x " +
              std::to_string(ihdr_.height) + " pixels");
    }
  }

  std::uint32_t Width() const { return ihdr_.width; }
  std::uint32_t Height() const { return ihdr_.height; }
  bool Interlaced() const { return ihdr_.interlace_method != SPNG_INTERLACE_NONE; }

  // Calls row(y, bgr, first, step) for every decoded row (or Adam7 pass of a row), where bgr
  // holds the whole row's blue, green, red and the pass's pixels are at first, first + step...;
  // then reads the file on to IEND, checking every chunk's CRC. Raises PictureError for a
  // file found broken on the way.
  template <class OnRow>
  void Decode(const OnRow& row) {
    const bool sixteen = ihdr_.bit_depth == 16;
    const int format = sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    const std::size_t width = ihdr_.width;
    const std::size_t pixel_bytes = sixteen ? 8 : 4;
    const std::size_t row_bytes = width * pixel_bytes;
    if (const int e = spng_decode_image(ctx_.get(), nullptr, 0, format,
                                        SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
      Invalid(e);
    }
    std::vector<std::uint16_t> rgba((row_bytes + 1) / 2);  // 16-bit aligned
    std::vector<std::uint8_t> bgr(3 * width);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rgba.data());
    for (;;) {
      spng_row_info info{};
      if (const int e = spng_get_row_info(ctx_.get(), &info)) Invalid(e);
      const int e = spng_decode_row(ctx_.get(), rgba.data(), row_bytes);
      if (e != 0 && e != SPNG_EOI) Invalid(e);
      const int pass = Interlaced() ? std::clamp(info.pass, 0, 6) : 6;
      const std::size_t first = std::size_t(kPassFirstColumn[std::size_t(pass)]);
      const std::size_t step = std::size_t(kPassColumnStep[std::size_t(pass)]);
      for (std::size_t x = first; x < width; x += step) {
        PutPixel(bytes + x * pixel_bytes, sixteen, bgr.data() + 3 * x);
      }
      row(info.row_num, bgr.data(), first, step);
      if (e == SPNG_EOI) break;
    }
    if (const int e = spng_decode_chunks(ctx_.get())) Invalid(e);
  }

 private:
  static std::uint64_t Channels(int colour_type) {
    switch (colour_type) {
      case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
      case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
      case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
      default:
        return 1;
    }
  }

  const ByteSource& file_;
  ChunkMap map_;
  Feed feed_{};
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx_;
  spng_ihdr ihdr_{};
};

}  // namespace

Raster ReadPng(const ByteSource& file, const ReadLimits& limits) {
  PngDecoder png(file);
  Raster raster = CreateRaster(int(png.Width()), int(png.Height()), RasterFormat::Bgr24, limits);
  png.Decode([&](std::uint32_t y, const std::uint8_t* bgr, std::size_t first, std::size_t step) {
    std::uint8_t* out = raster.Row(int(y));
    if (step == 1) {
      std::memcpy(out, bgr, 3 * std::size_t(png.Width()));
      return;
    }
    for (std::size_t x = first; x < png.Width(); x += step)
      std::memcpy(out + 3 * x, bgr + 3 * x, 3);
  });
  return raster;
}

namespace {

// A PNG that is not interlaced, handed out a row at a time.
class PngRows final : public TopDownRowStream {
 public:
  explicit PngRows(const std::string& path) : file_(path), png_(file_) {}

  bool Interlaced() const { return png_.Interlaced(); }
  std::int64_t Width() const override { return png_.Width(); }
  std::int64_t Height() const override { return png_.Height(); }

  void Decode(bool, const RowSink& sink) const override {
    std::vector<Colour> colours(png_.Width());
    png_.Decode([&](std::uint32_t y, const std::uint8_t* bgr, std::size_t, std::size_t) {
      ColoursOfPacked(bgr, ChannelOrder::Bgr, colours.size(), colours.data());
      sink(std::int64_t(y), colours.data());
    });
  }

 private:
  FileSource file_;
  mutable PngDecoder png_;
};

}  // namespace

std::unique_ptr<RowStream> OpenPngRows(const std::string& path) {
  auto rows = std::make_unique<PngRows>(path);
  if (rows->Interlaced()) return nullptr;
  return rows;
}
