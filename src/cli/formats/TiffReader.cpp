// TIFF through libtiff, reading from the file through the library's client callbacks. Grey and
// RGB of 8 or 16 bits, chunky, in strips, are read as stored so that 16-bit samples are rounded
// to 8 bits as everywhere else; every other layout goes through TIFFReadRGBAImageOriented.
#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/formats/LibraryReaders.h"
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

// Chunky grey or RGB, 8 or 16 bits, with at most an alpha sample beside: read line by line.
bool ReadAsStored(TIFF* tiff, int width, int height, Raster& raster) {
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
    return false;
  }
  bool alpha = false, associated = false;
  if (samples == colours + 1) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 || count != 1) return false;
    alpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
    associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  const tmsize_t line = TIFFScanlineSize(tiff);
  if (line < tmsize_t(width) * samples * (bits / 8)) Invalid();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(line));
  const std::uint32_t maxval = bits == 16 ? 65535 : 255;
  for (int y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, buffer.data(), std::uint32_t(y), 0) < 0) Invalid();
    std::uint8_t* out = raster.Row(y);
    for (int x = 0; x < width; ++x, out += 3) {
      std::uint8_t s[4];
      for (int k = 0; k < samples; ++k) {
        const std::size_t i = std::size_t(x) * samples + std::size_t(k);
        std::uint32_t v;
        if (bits == 16) {
          std::uint16_t word;
          std::memcpy(&word, buffer.data() + 2 * i, 2);  // libtiff gives host order
          v = word;
        } else {
          v = buffer[i];
        }
        s[k] = ScaleSample(v, maxval);
      }
      if (grey && photometric == PHOTOMETRIC_MINISWHITE) s[0] = std::uint8_t(255 - s[0]);
      std::uint8_t rgb[3] = {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2]};
      if (alpha) {
        const std::uint8_t a = s[colours];
        for (std::uint8_t& c : rgb) {
          c = associated ? std::uint8_t(std::min(255, c + 255 - a)) : OverWhite(c, a);
        }
      }
      out[0] = rgb[2];
      out[1] = rgb[1];
      out[2] = rgb[0];
    }
  }
  return true;
}

}  // namespace

Raster ReadTiff(const ByteSource& file, const ReadLimits& limits) {
  TIFFSetErrorHandler(KeepError);
  TIFFSetWarningHandler(Ignore);
  t_last_error.clear();
  Client client{file};
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpen("picture", "rm", &client, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                     MapProc, UnmapProc),
      TIFFClose);
  if (!tiff) Invalid();
  const auto width = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
  const auto height = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) Invalid();
  Raster raster = CreateRaster(int(width), int(height), RasterFormat::Bgr24, limits);
  if (ReadAsStored(tiff.get(), int(width), int(height), raster)) return raster;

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
