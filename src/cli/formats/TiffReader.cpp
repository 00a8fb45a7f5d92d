// TIFF through libtiff, reading from the file through the library's client callbacks. Grey and
// RGB of 8 or 16 bits, chunky, in strips, are read as stored so that 16-bit samples are rounded
// to 8 bits as everywhere else; every other layout goes through TIFFReadRGBAImageOriented.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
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

struct Client {
  const ByteSource& file;
  std::uint64_t offset = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* client = static_cast<Client*>(handle);
  const std::uint64_t left = client->file.Size() - std::min(client->offset, client->file.Size());
  const std::uint64_t n = std::min<std::uint64_t>(left, std::uint64_t(size));
  if (n > 0 && !client->file.ReadAt(client->offset, buffer, std::size_t(n))) return -1;
  client->offset += n;
  return tmsize_t(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* client = static_cast<Client*>(handle);
  const std::uint64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? client->offset
                                                  : client->file.Size();
  client->offset = base + offset;
  return client->offset;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<Client*>(handle)->file.Size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff reports through global handlers; the last error of this thread is kept for the
// message, and nothing goes to standard error.
thread_local std::string t_last_error;
void KeepError(const char*, const char* format, va_list arguments) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  t_last_error = text;
}
void Ignore(const char*, const char*, va_list) {}

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid,
                     "TIFF image is not valid: " +
                         (t_last_error.empty() ? std::string("unreadable") : t_last_error));
}

template <class T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  if (TIFFGetFieldDefaulted(tiff, tag, &value) != 1) return fallback;
  return value;
}

// Chunky grey or RGB, 8 or 16 bits, with at most an alpha sample beside, in strips: read line by
// line as stored. `usable` is false for every other layout.
struct StoredLayout {
  bool usable = false;
  int bits = 8;
  int samples = 1;
  int colours = 1;
  bool min_is_white = false;
  bool alpha = false;
  bool associated = false;
  std::size_t line = 0;  // bytes of one scanline
};

StoredLayout LayoutOf(TIFF* tiff, std::uint32_t width) {
  StoredLayout layout;
  const auto bits = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  const auto samples = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto photometric = Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xFFFF);
  const auto planar = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const auto format = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const int colours = grey ? 1 : photometric == PHOTOMETRIC_RGB ? 3 : 0;
  if (colours == 0 || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG ||
      format != SAMPLEFORMAT_UINT || TIFFIsTiled(tiff) || samples < colours ||
      samples > colours + 1) {
    return layout;
  }
  if (samples == colours + 1) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 || count != 1) {
      return layout;
    }
    layout.alpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
    layout.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  const tmsize_t line = TIFFScanlineSize(tiff);
  if (line < tmsize_t(width) * samples * (bits / 8)) Invalid();
  layout.usable = true;
  layout.bits = bits;
  layout.samples = samples;
  layout.colours = colours;
  layout.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
  layout.line = std::size_t(line);
  return layout;
}

// One scanline as stored into blue, green, red bytes.
void ConvertScanline(const StoredLayout& layout, const std::uint8_t* in, std::uint32_t width,
                     std::uint8_t* out) {
  const std::uint32_t maxval = layout.bits == 16 ? 65535 : 255;
  const bool grey = layout.colours == 1;
  for (std::uint32_t x = 0; x < width; ++x, out += 3) {
    std::uint8_t s[4];
    for (int k = 0; k < layout.samples; ++k) {
      const std::size_t i = std::size_t(x) * std::size_t(layout.samples) + std::size_t(k);
      std::uint32_t v;
      if (layout.bits == 16) {
        std::uint16_t word;
        std::memcpy(&word, in + 2 * i, 2);  // libtiff gives host order
        v = word;
      } else {
        v = in[i];
      }
      s[k] = ScaleSample(v, maxval);
    }
    if (layout.min_is_white) s[0] = std::uint8_t(255 - s[0]);
    std::uint8_t rgb[3] = {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2]};
    if (layout.alpha) {
      const std::uint8_t a = s[layout.colours];
      for (std::uint8_t& c : rgb) {
        c = layout.associated ? std::uint8_t(std::min(255, c + 255 - a)) : OverWhite(c, a);
      }
    }
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
  }
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// The file opened through the library, its errors kept for this thread; the picture's sides
// checked.
TiffHandle Open(Client& client, std::uint32_t& width, std::uint32_t& height) {
  TIFFSetErrorHandler(KeepError);
  TIFFSetWarningHandler(Ignore);
  t_last_error.clear();
  TiffHandle tiff(TIFFClientOpen("picture", "rm", &client, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc),
                  TIFFClose);
  if (!tiff) Invalid();
  width = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
  height = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) Invalid();
  return tiff;
}

// A TIFF in strips, of a layout read as stored, decoded a scanline at a time from the top.
class TiffRows final : public TopDownRowStream {
 public:
  TiffRows(std::unique_ptr<FileSource> file, std::unique_ptr<Client> client, TiffHandle tiff,
           std::uint32_t width, std::uint32_t height, const StoredLayout& layout)
      : file_(std::move(file)),
        client_(std::move(client)),
        tiff_(std::move(tiff)),
        width_(width),
        height_(height),
        layout_(layout) {}

  std::int64_t Width() const override { return width_; }
  std::int64_t Height() const override { return height_; }

  void Decode(bool, const RowSink& sink) const override {
    t_last_error.clear();  // this thread's, for the message of a failure below
    std::vector<std::uint8_t> line(layout_.line), bgr(std::size_t(width_) * 3);
    std::vector<Colour> colours(width_);
    for (std::uint32_t y = 0; y < height_; ++y) {
      if (TIFFReadScanline(tiff_.get(), line.data(), y, 0) < 0) Invalid();
      ConvertScanline(layout_, line.data(), width_, bgr.data());
      ColoursOfPacked(bgr.data(), ChannelOrder::Bgr, colours.size(), colours.data());
      sink(y, colours.data());
    }
  }

 private:
  std::unique_ptr<FileSource> file_;
  std::unique_ptr<Client> client_;
  TiffHandle tiff_;
  std::uint32_t width_;
  std::uint32_t height_;
  StoredLayout layout_;
};

}  // namespace

Raster ReadTiff(const ByteSource& file, const ReadLimits& limits) {
  Client client{file};
  std::uint32_t width = 0, height = 0;
  const TiffHandle tiff = Open(client, width, height);
  Raster raster = CreateRaster(int(width), int(height), RasterFormat::Bgr24, limits);
  if (const StoredLayout layout = LayoutOf(tiff.get(), width); layout.usable) {
    std::vector<std::uint8_t> line(layout.line);
    for (std::uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0) Invalid();
      ConvertScanline(layout, line.data(), width, raster.Row(int(y)));
    }
    return raster;
  }

  // Everything else as libtiff's 8-bit RGBA, premultiplied, top row first.
  const std::uint64_t rgba_bytes = 4 * std::uint64_t(width) * height;
  if (rgba_bytes > limits.max_raster_bytes) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), why)) {
    throw PictureError(PictureFailure::NotValid, std::string("TIFF image is not valid: ") + why);
  }
  std::vector<std::uint32_t> rgba(std::size_t(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 1)) {
    Invalid();
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = raster.Row(int(y));
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
      const std::uint32_t p = rgba[std::size_t(y) * width + x];
      const int a = int(TIFFGetA(p));
      out[0] = std::uint8_t(std::min(255, int(TIFFGetB(p)) + 255 - a));
      out[1] = std::uint8_t(std::min(255, int(TIFFGetG(p)) + 255 - a));
      out[2] = std::uint8_t(std::min(255, int(TIFFGetR(p)) + 255 - a));
    }
  }
  return raster;
}

std::unique_ptr<RowStream> OpenTiffRows(const std::string& path) {
  auto file = std::make_unique<FileSource>(path);
  auto client = std::make_unique<Client>(Client{*file});
  std::uint32_t width = 0, height = 0;
  TiffHandle tiff = Open(*client, width, height);
  const StoredLayout layout = LayoutOf(tiff.get(), width);
  if (!layout.usable) return nullptr;
  return std::make_unique<TiffRows>(std::move(file), std::move(client), std::move(tiff), width,
                                    height, layout);
}
