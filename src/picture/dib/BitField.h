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
    if (bits_ > 0 && bits_ <= 16) {
      table_.resize(std::size_t{max_} + 1);
      for (std::uint32_t v = 0; v <= max_; ++v) table_[v] = Scale(v);
    }
  }

  std::uint8_t operator()(std::uint32_t pixel) const {
    if (bits_ == 0) return 0;
    const std::uint32_t v = (pixel >> shift_) & max_;
    return bits_ <= 16 ? table_[v] : Scale(v);
  }

  bool Present() const { return bits_ != 0; }

 private:
  std::uint8_t Scale(std::uint32_t v) const {
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
  }

  int shift_;
  int bits_;
  std::uint32_t max_;
  std::vector<std::uint8_t> table_;
};
