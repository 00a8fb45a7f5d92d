#pragma once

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

// The colour of blue, green, red bytes at `p`.
inline Colour BgrColour(const std::uint8_t* p) {
  return Colour{p[2]} | (Colour{p[1]} << 8) | (Colour{p[0]} << 16);
}

// The palette index of pixel `x` of an indexed row of `bits` (1, 2, 4 or 8) bits per pixel.
inline unsigned PaletteIndexAt(const std::uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 2:
      return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
    case 4:
      return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15u;
    default:
      return row[x];
  }
}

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
