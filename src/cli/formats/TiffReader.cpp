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
  // A read that fails (a file that shrank since it was opened) reads nothing: the library
  // counts what this returns as bytes read, and takes a short count as the error it is.
  if (n > 0 && !client->file.ReadAt(client->offset, buffer, std::size_t(n))) return 0;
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
//
// Its warnings are kept as errors where they say the data disagrees with the tags: then the
// library has guessed (strip sizes estimated from the picture's height, missing strip offsets
// taken as zero, a JPEG strip of other sides than the tags') and would decode what it guessed.
// While pixels are decoded every warning is such a one; while the directory is read, those
// about where the strips and tiles lie. The others (unknown tags, unsorted directories) say
// nothing of the pixels and are passed over.
thread_local std::string t_last_error;
thread_local bool t_decoding = false;
void KeepError(const char*, const char* format, va_list arguments) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  t_last_error = text;
}
void KeepDataWarning(const char*, const char* format, va_list arguments) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  const std::string warning = text;
  static const char* const kAboutTheData[] = {"StripByteCounts", "StripOffsets", "TileByteCounts",
                                              "TileOffsets"};
  bool about_the_data = t_decoding;
  for (const char* word : kAboutTheData) about_the_data |= warning.find(word) != warning.npos;
  if (about_the_data && t_last_error.empty()) t_last_error = warning;
}

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid,
                     "TIFF image is not valid: " +
                         (t_last_error.empty() ? std::string("unreadable") : t_last_error));
}
[[noreturn]] void Invalid(const std::string& why) {
  throw PictureError(PictureFailure::NotValid, "TIFF image is not valid: " + why);
}

// Raises the error or data warning kept since the last check, if any.
void CheckKept() {
  if (!t_last_error.empty()) Invalid();
}

// Marks the stretch in which the library decodes pixels, for KeepDataWarning.
class Decoding {
 public:
  Decoding() {
    t_decoding = true;
    t_last_error.clear();
  }
  ~Decoding() { t_decoding = false; }
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;
};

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

// The most bytes one byte of a strip can stand for, by compression; 0 where no bound is known
// (JPEG, CCITT fax, LZMA, ZSTD and the others can code a plain area in next to nothing).
std::uint64_t MostRatio(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;  // a run of 128 bytes in two
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;  // a match of 258 bytes in two bits
    case COMPRESSION_LZW:
      return 2048;  // codes of 9 to 12 bits, each for at most one byte more than the last
    default:
      return 0;
  }
}

// Every strip or tile must lie in the file and hold data, and together they must be long
// enough for the picture the tags declare, as far as the compression lets that be known:
// decided from the directory and the file's length, before memory is claimed for pixels.
void CheckStrips(TIFF* tiff, std::uint64_t file_size, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t count =
      TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  if (count == 0) Invalid("no strips");
  std::uint64_t stored = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    int failed = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
    CheckKept();
    if (failed != 0) Invalid();
    if (bytes == 0 || offset == 0) Invalid("strip or tile " + std::to_string(i) + " has no data");
    if (offset > file_size || bytes > file_size - offset) {
      Invalid("strip or tile " + std::to_string(i) + " runs past the end of the file");
    }
    stored += bytes;
  }
  const std::uint64_t ratio = MostRatio(Field<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, 1));
  const std::uint64_t bits = std::uint64_t(Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1)) *
                             Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  using Wide = long double;  // sides and sample sizes of a hostile file overflow 64 bits
  if (ratio != 0 && Wide(stored) * ratio < Wide(width) * height * bits / 8) {
    Invalid("the file is too short for a picture of " + std::to_string(width) + " x " +
            std::to_string(height) + " pixels");
  }
}

// The file opened through the library, its errors kept for this thread; the picture's sides
// checked.
TiffHandle Open(Client& client, std::uint32_t& width, std::uint32_t& height) {
  TIFFSetErrorHandler(KeepError);
  TIFFSetWarningHandler(KeepDataWarning);
  t_decoding = false;
  t_last_error.clear();
  TiffHandle tiff(TIFFClientOpen("picture", "rm", &client, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc),
                  TIFFClose);
  if (!tiff) Invalid();
  CheckKept();
  width = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
  height = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) Invalid();
  CheckStrips(tiff.get(), client.file.Size(), width, height);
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
    std::vector<std::uint8_t> line(layout_.line), bgr(std::size_t(width_) * 3);
    std::vector<Colour> colours(width_);
    const Decoding decoding;  // this thread's errors and warnings, for a failure below
    for (std::uint32_t y = 0; y < height_; ++y) {
      if (TIFFReadScanline(tiff_.get(), line.data(), y, 0) < 0) Invalid();
      CheckKept();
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
    const Decoding decoding;
    for (std::uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0) Invalid();
      CheckKept();
      ConvertScanline(layout, line.data(), width, raster.Row(int(y)));
    }
    return raster;
  }

  // Everything else as libtiff's 8-bit RGBA, premultiplied, top row first.
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), why)) {
    throw PictureError(PictureFailure::NotValid, std::string("TIFF image is not valid: ") + why);
  }
  // Charged to the process's memory like any picture, and not cleared first.
  Raster rgba = CreateRaster(int(width), int(height), RasterFormat::Bgrx32, limits);
  {
    const Decoding decoding;
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height,
                                   reinterpret_cast<std::uint32_t*>(rgba.Row(0)),
                                   ORIENTATION_TOPLEFT, 1)) {
      Invalid();
    }
    CheckKept();
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = raster.Row(int(y));
    const std::uint8_t* in = rgba.Row(int(y));
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
      std::uint32_t p;
      std::memcpy(&p, in + 4 * std::size_t(x), 4);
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
