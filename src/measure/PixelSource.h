#pragma once

#include <cstdint>

// A colour as pictures hand it to the measurement: red in bits 0-7, green in 8-15, blue in
// 16-23; bits 24-31 carry nothing and are ignored by every reader of a colour.
using Colour = std::uint32_t;

constexpr Colour MakeColour(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

// Read access to one picture, origin top-left, x to the right, y downwards. An empty picture
// is 0 x 0.
class PixelSource {
 public:
  virtual ~PixelSource() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // The colour of pixel (x, y); 0 <= x < Width(), 0 <= y < Height().
  virtual Colour PixelAt(int x, int y) const = 0;

  // The colours of the whole row y, Width() of them, into `out`: the same values PixelAt gives
  // one by one. Sources whose rows are stored contiguously override this with a fast copy.
  virtual void ReadRow(int y, Colour* out) const {
    const int w = Width();
    for (int x = 0; x < w; ++x) out[x] = PixelAt(x, y);
  }

  // A source that keeps row y as blue, green, red byte triples, Width() of them in a row, may
  // expose them here, so that the measurement reads them without making a Colour of each
  // first; the colours they give must be those of PixelAt. nullptr otherwise.
  virtual const std::uint8_t* Bgr24Row(int /*y*/) const { return nullptr; }
};
