#include "cli/formats/NetpbmReader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/formats/RowStream.h"
#include "cli/formats/Samples.h"
#include "picture/PictureError.h"
#include "picture/dib/ByteStream.h"
#include "picture/dib/Dib.h"

namespace {

[[noreturn]] void Invalid() {
  throw PictureError(PictureFailure::NotValid, "Netpbm image is not valid");
}

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The file read front to back, one byte of look-ahead.
class Reader {
 public:
  explicit Reader(const ByteSource& file) : stream_(file, file.Size()), size_(file.Size()) {}

  bool Peek(std::uint8_t& c) {
    if (!has_peeked_) {
      if (!stream_.Next(peeked_)) return false;
      has_peeked_ = true;
    }
    c = peeked_;
    return true;
  }
  std::uint8_t Next() {
    std::uint8_t c;
    if (!Peek(c)) Invalid();
    has_peeked_ = false;
    ++consumed_;
    return c;
  }
  void Read(std::uint8_t* out, std::size_t count) {
    if (count == 0) return;
    if (has_peeked_) {
      *out++ = peeked_;
      has_peeked_ = false;
      ++consumed_;
      --count;
    }
    if (!stream_.Read(out, count)) Invalid();
    consumed_ += count;
  }
  std::uint64_t Remaining() const { return size_ - consumed_; }
  std::uint64_t Consumed() const { return consumed_; }

  // Whitespace and, in a header, comments: "#" to the end of the line.
  void SkipSpace(bool comments) {
    std::uint8_t c;
    while (Peek(c)) {
      if (IsSpace(c)) {
        Next();
      } else if (comments && c == '#') {
        while (Peek(c) && c != '\n' && c != '\r') Next();
      } else {
        return;
      }
    }
  }
  // A decimal number of at most `largest`, after whitespace (and comments when allowed).
  std::uint32_t Number(std::uint32_t largest, bool comments) {
    SkipSpace(comments);
    std::uint8_t c;
    if (!Peek(c) || !IsDigit(c)) Invalid();
    std::uint64_t value = 0;
    while (Peek(c) && IsDigit(c)) {
      value = value * 10 + (Next() - '0');
      if (value > largest) Invalid();
    }
    return std::uint32_t(value);
  }

 private:
  ByteStream stream_;
  std::uint64_t size_;
  std::uint64_t consumed_ = 0;
  std::uint8_t peeked_ = 0;
  bool has_peeked_ = false;
};

enum class Tuple { BlackAndWhite, Pbm, Grey, Rgb, BlackAndWhiteAlpha, GreyAlpha, RgbAlpha };

struct Header {
  std::uint32_t width = 0, height = 0, maxval = 1;
  Tuple tuple = Tuple::Grey;
  int depth = 1;  // samples per pixel
  bool plain = false;
};

// Netpbm's largest side: its programs keep sizes in signed ints.
constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;

// The PAM tuple types read here, with the depth each has.
struct KnownTuple {
  std::string_view name;
  Tuple tuple;
  int depth;
};
constexpr KnownTuple kKnownTuples[] = {{"BLACKANDWHITE", Tuple::BlackAndWhite, 1},
                                       {"GRAYSCALE", Tuple::Grey, 1},
                                       {"RGB", Tuple::Rgb, 3},
                                       {"BLACKANDWHITE_ALPHA", Tuple::BlackAndWhiteAlpha, 2},
                                       {"GRAYSCALE_ALPHA", Tuple::GreyAlpha, 2},
                                       {"RGB_ALPHA", Tuple::RgbAlpha, 4}};

// netpbm keeps a tuple type in a buffer of 256 characters and refuses a longer one.
constexpr std::size_t kLongestTupleType = 255;

// The tuple a PAM header names. netpbm's PAM documentation makes TUPLTYPE optional and joins
// the values of several TUPLTYPE lines with one space, in their order. Without a tuple type the
// depth is all there is to go by: 1 is read as grey, 2 as grey and alpha, 3 as RGB and 4 as RGB
// and alpha, the layouts of the known types of those depths. A joined type is read only when
// each of its words names the same known type ("RGB RGB", a line repeated): words that
// disagree, or one this reader does not know, could mean samples other than those it measures.
Tuple TupleOf(std::string_view type, int depth) {
  if (type.empty()) {
    constexpr Tuple kByDepth[] = {Tuple::Grey, Tuple::GreyAlpha, Tuple::Rgb, Tuple::RgbAlpha};
    if (depth < 1 || depth > 4) Invalid();
    return kByDepth[depth - 1];
  }
  std::string_view name = type.substr(0, type.find(' '));
  for (std::size_t at = 0; at < type.size(); at += name.size() + 1) {
    if (type.substr(at, type.find(' ', at) - at) != name) Invalid();
  }
  const auto known = std::find_if(std::begin(kKnownTuples), std::end(kKnownTuples),
                                  [&](const KnownTuple& k) { return k.name == name; });
  if (known == std::end(kKnownTuples) || known->depth != depth) Invalid();
  return known->tuple;
}

// "P7" headers: lines of "KEYWORD value", comment lines and blank lines, up to ENDHDR.
Header ReadPamHeader(Reader& in) {
  Header h;
  bool seen[4] = {};  // WIDTH, HEIGHT, DEPTH, MAXVAL
  std::string tuple;  // every TUPLTYPE line's value, joined by single spaces
  for (;;) {
    in.SkipSpace(true);
    std::string keyword;
    std::uint8_t c;
    while (in.Peek(c) && !IsSpace(c)) {
      keyword += char(in.Next());
      if (keyword.size() > 16) Invalid();
    }
    if (keyword == "ENDHDR") {
      // ENDHDR ends its line; the raster starts after that newline.
      while (in.Peek(c) && c != '\n') {
        if (!IsSpace(c)) Invalid();
        in.Next();
      }
      if (in.Next() != '\n') Invalid();
      break;
    }
    if (keyword == "TUPLTYPE") {
      // The rest of the line; netpbm refuses an empty one.
      while (in.Peek(c) && (c == ' ' || c == '\t')) in.Next();
      std::string word;
      while (in.Peek(c) && c != '\n' && c != '\r') {
        word += char(in.Next());
        if (word.size() > kLongestTupleType) Invalid();
      }
      while (!word.empty() && IsSpace(std::uint8_t(word.back()))) word.pop_back();
      if (word.empty()) Invalid();
      tuple += (tuple.empty() ? "" : " ") + word;
      if (tuple.size() > kLongestTupleType) Invalid();
      continue;
    }
    int field = -1;
    if (keyword == "WIDTH") field = 0;
    if (keyword == "HEIGHT") field = 1;
    if (keyword == "DEPTH") field = 2;
    if (keyword == "MAXVAL") field = 3;
    if (field < 0 || seen[field]) Invalid();
    seen[field] = true;
    switch (field) {
      case 0:
        h.width = in.Number(kLargestSide, false);
        break;
      case 1:
        h.height = in.Number(kLargestSide, false);
        break;
      case 2:
        h.depth = int(in.Number(4, false));
        break;
      default:
        h.maxval = in.Number(65535, false);
        break;
    }
  }
  if (!seen[0] || !seen[1] || !seen[2] || !seen[3] || h.maxval == 0) Invalid();
  h.tuple = TupleOf(tuple, h.depth);
  if ((h.tuple == Tuple::BlackAndWhite || h.tuple == Tuple::BlackAndWhiteAlpha) && h.maxval != 1) {
    Invalid();
  }
  return h;
}

Header ReadHeader(Reader& in) {
  if (in.Next() != 'P') Invalid();
  const std::uint8_t kind = in.Next();
  if (kind < '1' || kind > '7') Invalid();
  if (kind == '7') {
    std::uint8_t c;
    if (!in.Peek(c) || c != '\n') Invalid();
    return ReadPamHeader(in);
  }
  Header h;
  h.plain = kind <= '3';
  const int family = (kind - '1') % 3;  // 0 PBM, 1 PGM, 2 PPM
  h.tuple = family == 0 ? Tuple::Pbm : family == 1 ? Tuple::Grey : Tuple::Rgb;
  h.depth = family == 2 ? 3 : 1;
  // Whitespace (at least one) before each field.
  std::uint8_t c;
  if (!in.Peek(c) || (!IsSpace(c) && c != '#')) Invalid();
  h.width = in.Number(kLargestSide, true);
  h.height = in.Number(kLargestSide, true);
  if (family != 0) {
    h.maxval = in.Number(65535, true);
    if (h.maxval == 0) Invalid();
  }
  // Exactly one whitespace character ends the header of a raw image.
  if (!IsSpace(in.Next())) Invalid();
  return h;
}

// Rows of samples as colours: grey or RGB, scaled, alpha flattened over white. Samples above
// maxval make the file invalid.
class RowDecoder {
 public:
  explicit RowDecoder(const Header& h) : h_(h), scale_(std::size_t(h.maxval) + 1) {
    for (std::uint32_t v = 0; v <= h.maxval; ++v) scale_[v] = ScaleSample(v, h.maxval);
  }

  // Bytes of one raw row: samples of one or two bytes each, PBM one bit a pixel.
  std::uint64_t RawRowBytes() const {
    const std::uint64_t sample_bytes = h_.maxval > 255 ? 2 : 1;
    return h_.tuple == Tuple::Pbm
               ? (std::uint64_t(h_.width) + 7) / 8
               : std::uint64_t(h_.width) * std::uint64_t(h_.depth) * sample_bytes;
  }
  // Raw rows of RGB bytes as they are: they need no conversion.
  bool RawIsRgbBytes() const { return !h_.plain && h_.tuple == Tuple::Rgb && h_.maxval == 255; }

  // One raw row into width colours.
  void Raw(const std::uint8_t* bytes, Colour* out) const {
    if (h_.tuple == Tuple::Pbm) {
      for (std::uint32_t x = 0; x < h_.width; ++x) {
        out[x] = (bytes[x / 8] >> (7 - x % 8)) & 1u ? MakeColour(0, 0, 0)  // 1 is black
                                                    : MakeColour(255, 255, 255);
      }
      return;
    }
    std::uint32_t samples[4];
    const bool wide = h_.maxval > 255;
    for (std::uint32_t x = 0; x < h_.width; ++x) {
      for (int k = 0; k < h_.depth; ++k) {
        // Two-byte samples are most significant first.
        const std::uint32_t v =
            wide ? std::uint32_t(bytes[0]) << 8 | bytes[1] : std::uint32_t(bytes[0]);
        bytes += wide ? 2 : 1;
        if (v > h_.maxval) Invalid();
        samples[k] = v;
      }
      out[x] = ToColour(samples);
    }
  }

  // One plain row, read from `in`, into width colours.
  void Plain(Reader& in, Colour* out) const {
    std::uint32_t samples[4];
    for (std::uint32_t x = 0; x < h_.width; ++x) {
      for (int k = 0; k < h_.depth; ++k) {
        if (h_.tuple == Tuple::Pbm) {
          // Plain PBM digits need no whitespace between them.
          in.SkipSpace(false);
          const std::uint8_t c = in.Next();
          if (c != '0' && c != '1') Invalid();
          samples[k] = c - '0';
        } else {
          samples[k] = in.Number(h_.maxval, false);
        }
      }
      out[x] = h_.tuple == Tuple::Pbm
                   ? (samples[0] ? MakeColour(0, 0, 0) : MakeColour(255, 255, 255))
                   : ToColour(samples);
    }
  }

 private:
  // One pixel's samples (each at most maxval) as a colour; not for PBM.
  Colour ToColour(const std::uint32_t* s) const {
    switch (h_.tuple) {
      case Tuple::BlackAndWhite:  // 1 is white
      case Tuple::Grey: {
        const std::uint8_t v = scale_[s[0]];
        return MakeColour(v, v, v);
      }
      case Tuple::BlackAndWhiteAlpha:
      case Tuple::GreyAlpha: {
        const std::uint8_t v = OverWhite(scale_[s[0]], scale_[s[1]]);
        return MakeColour(v, v, v);
      }
      case Tuple::Rgb:
        return MakeColour(scale_[s[0]], scale_[s[1]], scale_[s[2]]);
      case Tuple::RgbAlpha: {
        const unsigned a = scale_[s[3]];
        return MakeColour(OverWhite(scale_[s[0]], a), OverWhite(scale_[s[1]], a),
                          OverWhite(scale_[s[2]], a));
      }
      case Tuple::Pbm:
        break;
    }
    return 0;
  }

  Header h_;
  std::vector<std::uint8_t> scale_;
};

// The header, checked, with the raster's minimal size against what the file holds: raw samples
// take one or two bytes each (PBM one bit), plain ones at least one character. Nothing is claimed
// for a picture whose raster is not there.
Header ReadCheckedHeader(Reader& in) {
  const Header h = ReadHeader(in);
  if (h.width == 0 || h.height == 0) Invalid();
  const std::uint64_t row_bytes =
      h.plain ? std::uint64_t(h.width) * std::uint64_t(h.depth) : RowDecoder(h).RawRowBytes();
  if (row_bytes == 0 || std::uint64_t(h.height) > in.Remaining() / row_bytes) Invalid();
  return h;
}

// A netpbm file read a row at a time: raw rows in any order and in blocks, plain ones from the
// top down as the text runs.
class NetpbmRows final : public RowStream {
 public:
  explicit NetpbmRows(const std::string& path) : file_(path) {
    Reader in(file_);
    header_ = ReadCheckedHeader(in);
    data_offset_ = in.Consumed();
    decoder_ = std::make_unique<RowDecoder>(header_);
    row_bytes_ = decoder_->RawRowBytes();
  }

  std::int64_t Width() const override { return header_.width; }
  std::int64_t Height() const override { return header_.height; }
  bool CanGoDown() const override { return true; }
  bool CanGoUp() const override { return !header_.plain; }
  bool PrefersUp() const override { return false; }

  void Decode(bool bottom_up, const RowSink& sink) const override {
    std::vector<Colour> colours(header_.width);
    if (header_.plain) {
      Reader in(file_);
      ReadHeader(in);
      for (std::int64_t y = 0; y < Height(); ++y) {
        decoder_->Plain(in, colours.data());
        sink(y, colours.data());
      }
      return;
    }
    Cursor cursor(*this, 1);
    for (std::int64_t k = 0; k < Height(); ++k) {
      const std::int64_t y = bottom_up ? Height() - 1 - k : k;
      cursor.Read(y, 1);
      sink(y, cursor.Colours(y));
    }
  }

  std::uint64_t BlockRowBytes() const override { return header_.plain ? 0 : row_bytes_; }
  std::unique_ptr<RowBlockCursor> NewCursor(std::int64_t max_rows) const override {
    if (header_.plain) return nullptr;
    return std::make_unique<Cursor>(*this, max_rows);
  }
  // 8-bit RGB rows are handed out as read; others are converted into one row's room.
  bool BlockRowsStay() const override { return decoder_->RawIsRgbBytes(); }

 private:
  class Cursor final : public RowBlockCursor {
   public:
    Cursor(const NetpbmRows& rows, std::int64_t max_rows)
        : rows_(rows),
          bytes_(std::size_t(rows.row_bytes_ * std::uint64_t(max_rows))),
          colours_(rows.header_.width) {}
    void Read(std::int64_t first, std::int64_t count) override {
      const std::uint64_t offset = rows_.data_offset_ + std::uint64_t(first) * rows_.row_bytes_;
      if (!rows_.file_.ReadAt(offset, bytes_.data(),
                              std::size_t(std::uint64_t(count) * rows_.row_bytes_))) {
        Invalid();
      }
      first_ = first;
    }
    BlockRow Row(std::int64_t y) override {
      if (rows_.decoder_->RawIsRgbBytes()) return {Bytes(y), ChannelOrder::Rgb, nullptr};
      return {nullptr, ChannelOrder::Rgb, Colours(y)};
    }
    const Colour* Colours(std::int64_t y) {
      rows_.decoder_->Raw(Bytes(y), colours_.data());
      return colours_.data();
    }

   private:
    const std::uint8_t* Bytes(std::int64_t y) const {
      return bytes_.data() + std::size_t(std::uint64_t(y - first_) * rows_.row_bytes_);
    }

    const NetpbmRows& rows_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Colour> colours_;
    std::int64_t first_ = 0;
  };

  FileSource file_;
  Header header_;
  std::uint64_t data_offset_ = 0;
  std::uint64_t row_bytes_ = 0;
  std::unique_ptr<RowDecoder> decoder_;
};

}  // namespace

Raster ReadNetpbm(const ByteSource& file, const ReadLimits& limits) {
  Reader in(file);
  const Header h = ReadCheckedHeader(in);
  const RowDecoder decoder(h);
  Raster raster = CreateRaster(int(h.width), int(h.height), RasterFormat::Bgr24, limits);
  std::vector<std::uint8_t> bytes(h.plain ? 0 : std::size_t(decoder.RawRowBytes()));
  std::vector<Colour> colours(h.width);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    if (h.plain) {
      decoder.Plain(in, colours.data());
    } else {
      in.Read(bytes.data(), bytes.size());
      decoder.Raw(bytes.data(), colours.data());
    }
    std::uint8_t* row = raster.Row(int(y));
    for (std::uint32_t x = 0; x < h.width; ++x, row += 3) {
      row[0] = std::uint8_t(colours[x] >> 16);
      row[1] = std::uint8_t(colours[x] >> 8);
      row[2] = std::uint8_t(colours[x]);
    }
  }
  return raster;
}

std::unique_ptr<RowStream> OpenNetpbmRows(const std::string& path) {
  return std::make_unique<NetpbmRows>(path);
}
