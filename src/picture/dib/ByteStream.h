#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/ByteSource.h"

// Reads a source front to back through a small buffer, so that a compressed stream in a file
// is never held whole in memory.
class ByteStream {
 public:
  ByteStream(const ByteSource& source, std::uint64_t length)
      : source_(source), end_(std::min(length, source.Size())) {}

  // False at the end of the stream (or on a failed read).
  bool Next(std::uint8_t& byte) {
    if (at_ == filled_ && !Refill()) return false;
    byte = buffer_[at_++];
    return true;
  }

  // Exactly `count` bytes, or false.
  bool Read(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (at_ == filled_ && !Refill()) return false;
      const std::size_t n = std::min(count, filled_ - at_);
      std::memcpy(out, buffer_.data() + at_, n);
      at_ += n;
      out += n;
      count -= n;
    }
    return true;
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  bool Refill() {
    if (next_ == end_) return false;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, end_ - next_));
    buffer_.resize(kChunk);
    if (!source_.ReadAt(next_, buffer_.data(), n)) return false;
    next_ += n;
    at_ = 0;
    filled_ = n;
    return true;
  }

  const ByteSource& source_;
  std::uint64_t end_;
  std::uint64_t next_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
};
