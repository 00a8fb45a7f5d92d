#include "picture/dib/Rle.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/dib/ByteStream.h"

namespace {

// Walks the stream and hands each run, cut to the row, to the sink: Run(y, x, count, value)
// for an encoded run, Literal(y, x, count, bytes) for an absolute one. y counts rows from the
// bottom, as the stream does. Returns whether the stream is whole (see RleStreamIsWhole).
template <class Sink>
bool WalkRle(ByteStream& stream, int width, int height, bool four_bit, Sink& sink) {
  // Positions only grow: x is held at the right edge once past it (whatever lies beyond is
  // cut), y ends the walk once past the top.
  std::int64_t x = 0;
  std::int64_t y = 0;
  const auto covered = [&] { return y >= height || (y == height - 1 && x >= width); };
  const auto advance = [&](std::int64_t by) { x = std::min<std::int64_t>(x + by, width); };
  std::uint8_t literal[256];
  while (y < height) {
    std::uint8_t count, value;
    if (!stream.Next(count) || !stream.Next(value)) return covered();
    if (count > 0) {
      // Encoded mode: `count` pixels of the index (RLE8) or of the two alternating indices
      // in the byte's high and low nibbles (RLE4).
      const int n = int(std::min<std::int64_t>(count, width - x));
      if (n > 0) sink.Run(int(y), int(x), n, value);
      advance(count);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta: right and up by the next two bytes
        std::uint8_t dx, dy;
        if (!stream.Next(dx) || !stream.Next(dy)) return covered();
        advance(dx);
        y += dy;
        break;
      }
      default: {
        // Absolute mode: `value` indices follow, one per byte (RLE8) or two per byte (RLE4),
        // padded to a 16-bit boundary.
        const std::size_t bytes = four_bit ? (value + 1u) / 2 : value;
        if (!stream.Read(literal, bytes + (bytes & 1))) return false;
        const int n = int(std::min<std::int64_t>(value, width - x));
        if (n > 0) sink.Literal(int(y), int(x), n, literal);
        advance(value);
        break;
      }
    }
  }
  return true;
}

// Counts the pixels the stream codes, by runs and literals.
struct CountingSink {
  void Run(int, int, int n, std::uint8_t) { coded += std::uint64_t(n); }
  void Literal(int, int, int n, const std::uint8_t*) { coded += std::uint64_t(n); }
  std::uint64_t coded = 0;
};

void SetNibble(std::uint8_t* row, int x, unsigned v) {
  std::uint8_t& byte = row[x >> 1];
  byte = (x & 1) ? std::uint8_t((byte & 0xF0) | v) : std::uint8_t((byte & 0x0F) | (v << 4));
}

class RasterSink {
 public:
  RasterSink(Raster& raster, bool four_bit) : raster_(raster), four_bit_(four_bit) {}

  void Run(int y, int x, int n, std::uint8_t value) {
    std::uint8_t* row = RowFor(y);
    if (!four_bit_) {
      std::memset(row + x, value, std::size_t(n));
      return;
    }
    const unsigned pair[2] = {unsigned(value) >> 4, unsigned(value) & 15u};
    for (int i = 0; i < n; ++i) SetNibble(row, x + i, pair[i & 1]);
  }

  void Literal(int y, int x, int n, const std::uint8_t* bytes) {
    std::uint8_t* row = RowFor(y);
    if (!four_bit_) {
      std::memcpy(row + x, bytes, std::size_t(n));
      return;
    }
    for (int i = 0; i < n; ++i) SetNibble(row, x + i, (bytes[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u);
  }

 private:
  std::uint8_t* RowFor(int y) { return raster_.Row(raster_.Height() - 1 - y); }

  Raster& raster_;
  bool four_bit_;
};

}  // namespace

bool RleStreamIsWhole(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
                      std::uint64_t max_skipped) {
  ByteStream stream(bits, length);
  CountingSink sink;
  if (!WalkRle(stream, header.width, header.height, header.compression == DibCompression::Rle4,
               sink)) {
    return false;
  }
  const std::uint64_t skipped =
      std::uint64_t(header.width) * std::uint64_t(header.height) - sink.coded;
  return skipped <= max_skipped || skipped <= sink.coded;
}

bool DecodeRle(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
               Raster& raster) {
  ByteStream stream(bits, length);
  const bool four_bit = header.compression == DibCompression::Rle4;
  RasterSink sink(raster, four_bit);
  return WalkRle(stream, header.width, header.height, four_bit, sink);
}

namespace {

// Collects the runs of one row at a time, one index per byte, and hands each row on once the
// stream has moved past it (rows it jumps over go out as they are: index 0).
class RowSink {
 public:
  RowSink(const DibHeader& header,
          const std::function<void(std::int64_t, const std::uint8_t*)>& row)
      : height_(header.height),
        four_bit_(header.compression == DibCompression::Rle4),
        indices_(std::size_t(header.width), 0),
        row_(row) {}

  void Run(int y, int x, int n, std::uint8_t value) {
    MoveTo(y);
    if (!four_bit_) {
      std::memset(indices_.data() + x, value, std::size_t(n));
      return;
    }
    const std::uint8_t pair[2] = {std::uint8_t(value >> 4), std::uint8_t(value & 15u)};
    for (int i = 0; i < n; ++i) indices_[std::size_t(x + i)] = pair[i & 1];
  }

  void Literal(int y, int x, int n, const std::uint8_t* bytes) {
    MoveTo(y);
    if (!four_bit_) {
      std::memcpy(indices_.data() + x, bytes, std::size_t(n));
      return;
    }
    for (int i = 0; i < n; ++i) {
      indices_[std::size_t(x + i)] = std::uint8_t((bytes[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u);
    }
  }

  // Hands on every row not yet handed on.
  void Finish() { MoveTo(height_); }

 private:
  // Rows below `y` (counted from the bottom) are done.
  void MoveTo(std::int64_t y) {
    while (current_ < y && current_ < height_) {
      row_(height_ - 1 - current_, indices_.data());
      std::fill(indices_.begin(), indices_.end(), std::uint8_t{0});
      ++current_;
    }
  }

  std::int64_t height_;
  bool four_bit_;
  std::int64_t current_ = 0;
  std::vector<std::uint8_t> indices_;
  const std::function<void(std::int64_t, const std::uint8_t*)>& row_;
};

}  // namespace

bool DecodeRleRows(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
                   const std::function<void(std::int64_t y, const std::uint8_t* indices)>& row) {
  ByteStream stream(bits, length);
  RowSink sink(header, row);
  if (!WalkRle(stream, header.width, header.height, header.compression == DibCompression::Rle4,
               sink)) {
    return false;
  }
  sink.Finish();
  return true;
}

namespace {

// The source index (row or column) that reduced index j of n shows, out of `full`.
int Picked(std::int64_t j, std::int64_t n, std::int64_t full) {
  return int((2 * j + 1) * full / (2 * n));
}

// The first reduced index whose picked source index is at least `source`.
int FirstPickedFrom(std::int64_t source, std::int64_t n, std::int64_t full) {
  std::int64_t j = std::max<std::int64_t>(0, source * n / full - 1);
  while (j < n && Picked(j, n, full) < source) ++j;
  return int(j);
}

class ReducedSink {
 public:
  ReducedSink(Raster& reduced, int width, int height, bool four_bit)
      : reduced_(reduced), width_(width), height_(height), four_bit_(four_bit) {}

  void Run(int y, int x, int n, std::uint8_t value) {
    Fill(y, x, n, [&](int offset) {
      return four_bit_ ? ((offset & 1) ? value & 15u : unsigned(value) >> 4) : unsigned(value);
    });
  }

  void Literal(int y, int x, int n, const std::uint8_t* bytes) {
    Fill(y, x, n, [&](int offset) {
      return four_bit_ ? (bytes[offset >> 1] >> ((offset & 1) ? 0 : 4)) & 15u
                       : unsigned(bytes[offset]);
    });
  }

 private:
  // Sets the reduced pixels that show source pixels x to x + n - 1 of stream row y (counted
  // from the bottom), each to value(offset from x).
  template <class Value>
  void Fill(int y, int x, int n, Value value) {
    const int source_row = height_ - 1 - y;
    const int rows = reduced_.Height();
    const int j = FirstPickedFrom(source_row, rows, height_);
    if (j >= rows || Picked(j, rows, height_) != source_row) return;
    std::uint8_t* row = reduced_.Row(j);
    const int columns = reduced_.Width();
    for (int i = FirstPickedFrom(x, columns, width_); i < columns; ++i) {
      const int source_column = Picked(i, columns, width_);
      if (source_column >= x + n) break;
      const unsigned v = value(source_column - x);
      if (four_bit_) {
        SetNibble(row, i, v);
      } else {
        row[i] = std::uint8_t(v);
      }
    }
  }

  Raster& reduced_;
  int width_;
  int height_;
  bool four_bit_;
};

}  // namespace

bool DecodeRleReduced(const ByteSource& bits, std::uint64_t length, const DibHeader& header,
                      Raster& reduced) {
  ByteStream stream(bits, length);
  const bool four_bit = header.compression == DibCompression::Rle4;
  ReducedSink sink(reduced, header.width, header.height, four_bit);
  return WalkRle(stream, header.width, header.height, four_bit, sink);
}
