#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// One colour channel of a 16- or 32-bit pixel, given by a contiguous mask, scaled to 8 bits
// with rounding: the channel's largest value becomes 255 (a 5-bit 31 gives 255, not 248).
// Channels of up to 16 bits go through a table; wider ones are rare and divide.
class BitField {
 public:
  explicit BitField(std::uint32_t mask)
      : shift_(mask == 0 ? 0 : std::countr_zero(mask)),
        bits_(std::popcount(mask)),
        max_(bits_ == 0 ? 0 : std::uint32_t(mask >> shift_)) {
    // An absent channel has the one-entry table {0}.
    if (bits_ <= 16) {
      table_.resize(std::size_t{max_} + 1);
      for (std::uint32_t v = 1; v <= max_; ++v) table_[v] = ScaleTo8(v, max_);
    }
  }

  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel >> shift_) & max_;
    return bits_ <= 16 ? table_[v] : ScaleTo8(v, max_);
  }

  // The scaling of a channel of at most 16 bits (every channel of a 16-bit pixel) as plain
  // values, for a loop to keep in registers: a store through a byte pointer could otherwise be
  // taken to change the BitField itself and force a reload of its fields for every pixel.
  class NarrowLookup {
   public:
    explicit NarrowLookup(const BitField& field)
        : shift_(field.shift_), max_(field.max_), table_(field.table_.data()) {}
    std::uint8_t operator()(std::uint32_t pixel) const { return table_[(pixel >> shift_) & max_]; }

   private:
    int shift_;
    std::uint32_t max_;
    const std::uint8_t* table_;
  };

  bool Present() const { return bits_ != 0; }

 private:
  static std::uint8_t ScaleTo8(std::uint32_t v, std::uint32_t max) {
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
  }

  int shift_;
  int bits_;
  std::uint32_t max_;
  std::vector<std::uint8_t> table_;
};
