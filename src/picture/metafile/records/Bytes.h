#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A read-only view of a record's bytes, little-endian as both metafile formats are. A read
// that reaches past the end gives 0 rather than touching memory outside the view, so a
// forgotten check costs a wrong value, never a crash. The readers check before any field is
// read: a record's size against its type's fixed part (the record tables of emf/ and wmf/),
// then every count and offset, so that a wrong record is skipped rather than drawn.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return data_; }

  // True when [offset, offset + count) lies inside the view.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // The same, for a count of `items` of `item_size` bytes, without overflowing.
  bool HasItems(std::size_t offset, std::uint64_t items, std::size_t item_size) const {
    if (offset > size_) return false;
    return items <= (size_ - offset) / (item_size == 0 ? 1 : item_size);
  }

  // The view of [offset, offset + count), or an empty one when that doesn't fit.
  Bytes Sub(std::size_t offset, std::size_t count) const {
    return Has(offset, count) ? Bytes(data_ + offset, count) : Bytes();
  }

  std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
  std::uint16_t U16(std::size_t offset) const {
    return Has(offset, 2) ? std::uint16_t(data_[offset] | (data_[offset + 1] << 8)) : 0;
  }
  std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
  std::uint32_t U32(std::size_t offset) const {
    if (!Has(offset, 4)) return 0;
    return std::uint32_t(data_[offset]) | (std::uint32_t(data_[offset + 1]) << 8) |
           (std::uint32_t(data_[offset + 2]) << 16) | (std::uint32_t(data_[offset + 3]) << 24);
  }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  float F32(std::size_t offset) const {
    const std::uint32_t bits = U32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
