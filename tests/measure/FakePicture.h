#pragma once

#include <functional>
#include <stdexcept>
#include <vector>

#include "measure/PixelSource.h"

// A picture held as a plain vector of colours, counting what is asked of it. Only PixelAt is
// implemented, so the measurement goes through the per-pixel path of ReadRow.
class FakePicture : public PixelSource {
 public:
  FakePicture(int width, int height, Colour fill = 0)
      : width_(width), height_(height), pixels_(std::size_t(width) * height, fill) {}

  int Width() const override { return width_; }
  int Height() const override {
    ++height_reads;
    return height_;
  }
  Colour PixelAt(int x, int y) const override {
    ++pixel_reads;
    if (throw_at_row == y) throw std::runtime_error("read failed");
    return pixels_[std::size_t(y) * width_ + x];
  }
  void Set(int x, int y, Colour c) { pixels_[std::size_t(y) * width_ + x] = c; }

  mutable int height_reads = 0;
  mutable long pixel_reads = 0;
  int throw_at_row = -1;

 private:
  int width_;
  int height_;
  std::vector<Colour> pixels_;
};
