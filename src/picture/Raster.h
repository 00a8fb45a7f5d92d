#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "measure/PixelSource.h"

// How a raster's rows hold their pixels. Indexed rows pack their palette indices most
// significant bits first, as DIBs do; Bgr24 holds blue, green, red bytes; Bgrx32 the same and a
// fourth byte that carries nothing.
enum class RasterFormat { Indexed1, Indexed2, Indexed4, Indexed8, Bgr24, Bgrx32 };

int BitsPerPixel(RasterFormat format);

// A picture's pixels in a compact form: a 1-bit bitmap stays 1 bit per pixel. Rows run top to
// bottom, each padded to a multiple of 4 bytes. Move-only; the memory is released with it.
class Raster final : public PixelSource {
 public:
  using Palette = std::array<Colour, 256>;

  Raster() = default;  // 0 x 0
  Raster(Raster&&) noexcept = default;
  Raster& operator=(Raster&&) noexcept = default;

  // A zeroed raster (palette index 0 everywhere, or black), its bytes charged to
  // MemoryBudget::Process() until it is destroyed. Raises PictureError("Out of memory") when
  // the account can't cover it or the memory can't be had; width and height must not be
  // negative.
  static Raster Create(int width, int height, RasterFormat format);

  // Bytes a row of that width takes, and whether a raster of that size could be represented.
  static std::uint64_t StrideFor(int width, RasterFormat format);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  Colour PixelAt(int x, int y) const override;
  void ReadRow(int y, Colour* out) const override;
  const std::uint8_t* Bgr24Row(int y) const override {
    return format_ == RasterFormat::Bgr24 ? Row(y) : nullptr;
  }

  RasterFormat Format() const { return format_; }
  std::size_t Stride() const { return stride_; }
  std::uint8_t* Row(int y) { return data_.get() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const {
    return data_.get() + stride_ * static_cast<std::size_t>(y);
  }
  // Colours of palette entries (entries past those a file gives stay black).
  Palette& Colours() { return palette_; }
  const Palette& Colours() const { return palette_; }

  // The pixels of `area` (clipped to the raster) as an RGB32 image of that size, converted
  // on the spot: painting code asks for the exposed part only, never the whole picture.
  QImage Region(const QRect& area) const;

 private:
  struct Free {
    Free() noexcept : bytes(0) {}
    explicit Free(std::size_t size) noexcept : bytes(size) {}
    void operator()(std::uint8_t* p) const;
    std::size_t bytes;
  };
  int width_ = 0;
  int height_ = 0;
  RasterFormat format_ = RasterFormat::Bgrx32;
  std::size_t stride_ = 0;
  std::unique_ptr<std::uint8_t[], Free> data_;
  Palette palette_{};
};
