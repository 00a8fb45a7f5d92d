#include "cli/formats/NetpbmReader.h"

#include <algorithm>
#include <string>
#include <vector>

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

// "P7" headers: lines of "KEYWORD value", comments, up to ENDHDR.
Header ReadPamHeader(Reader& in) {
  Header h;
  bool seen[5] = {};  // WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE
  std::string tuple;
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
    int field = -1;
    if (keyword == "WIDTH") field = 0;
    if (keyword == "HEIGHT") field = 1;
    if (keyword == "DEPTH") field = 2;
    if (keyword == "MAXVAL") field = 3;
    if (keyword == "TUPLTYPE") field = 4;
    if (field < 0 || (field < 4 && seen[field])) Invalid();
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
      case 3:
        h.maxval = in.Number(65535, false);
        break;
      default: {
        // The rest of the line, one word for the types read here.
        while (in.Peek(c) && (c == ' ' || c == '\t')) in.Next();
        std::string word;
        while (in.Peek(c) && c != '\n' && c != '\r') {
          word += char(in.Next());
          if (word.size() > 64) Invalid();
        }
        while (!word.empty() && IsSpace(std::uint8_t(word.back()))) word.pop_back();
        tuple += word;
      }
    }
  }
  if (!seen[0] || !seen[1] || !seen[2] || !seen[3] || !seen[4] || h.maxval == 0) Invalid();
  struct Known {
    const char* name;
    Tuple tuple;
    int depth;
  };
  const Known kKnown[] = {{"BLACKANDWHITE", Tuple::BlackAndWhite, 1},
                          {"GRAYSCALE", Tuple::Grey, 1},
                          {"RGB", Tuple::Rgb, 3},
                          {"BLACKANDWHITE_ALPHA", Tuple::BlackAndWhiteAlpha, 2},
                          {"GRAYSCALE_ALPHA", Tuple::GreyAlpha, 2},
                          {"RGB_ALPHA", Tuple::RgbAlpha, 4}};
  const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                  [&](const Known& k) { return tuple == k.name; });
  if (known == std::end(kKnown) || known->depth != h.depth) Invalid();
  h.tuple = known->tuple;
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

// One pixel's samples as a colour: grey or RGB, scaled, alpha flattened over white.
Colour ToColour(const Header& h, const std::uint32_t* s) {
  switch (h.tuple) {
    case Tuple::Pbm: {  // 1 is black
      const std::uint8_t v = s[0] ? 0 : 255;
      return MakeColour(v, v, v);
    }
    case Tuple::BlackAndWhite:  // 1 is white
    case Tuple::Grey: {
      const std::uint8_t v = ScaleSample(s[0], h.maxval);
      return MakeColour(v, v, v);
    }
    case Tuple::BlackAndWhiteAlpha:
    case Tuple::GreyAlpha: {
      const std::uint8_t v = OverWhite(ScaleSample(s[0], h.maxval), ScaleSample(s[1], h.maxval));
      return MakeColour(v, v, v);
    }
    case Tuple::Rgb:
      return MakeColour(ScaleSample(s[0], h.maxval), ScaleSample(s[1], h.maxval),
                        ScaleSample(s[2], h.maxval));
    case Tuple::RgbAlpha: {
      const unsigned a = ScaleSample(s[3], h.maxval);
      return MakeColour(OverWhite(ScaleSample(s[0], h.maxval), a),
                        OverWhite(ScaleSample(s[1], h.maxval), a),
                        OverWhite(ScaleSample(s[2], h.maxval), a));
    }
  }
  return 0;
}

void PutColour(std::uint8_t* row, std::uint32_t x, Colour c) {
  row[3 * std::size_t(x)] = std::uint8_t(c >> 16);
  row[3 * std::size_t(x) + 1] = std::uint8_t(c >> 8);
  row[3 * std::size_t(x) + 2] = std::uint8_t(c);
}

}  // namespace

Raster ReadNetpbm(const ByteSource& file, const ReadLimits& limits) {
  Reader in(file);
  const Header h = ReadHeader(in);
  if (h.width == 0 || h.height == 0) Invalid();
  // The raster must be in the file before anything is claimed for it: raw samples take one or
  // two bytes each (PBM one bit), plain ones at least one character.
  const std::uint64_t sample_bytes = h.maxval > 255 ? 2 : 1;
  const std::uint64_t row_bytes =
      h.tuple == Tuple::Pbm && !h.plain
          ? (std::uint64_t(h.width) + 7) / 8
          : std::uint64_t(h.width) * std::uint64_t(h.depth) * (h.plain ? 1 : sample_bytes);
  if (row_bytes == 0 || std::uint64_t(h.height) > in.Remaining() / row_bytes) Invalid();

  Raster raster = CreateRaster(int(h.width), int(h.height), RasterFormat::Bgr24, limits);
  std::vector<std::uint8_t> bytes(h.plain ? 0 : std::size_t(row_bytes));
  std::uint32_t samples[4];
  for (std::uint32_t y = 0; y < h.height; ++y) {
    std::uint8_t* row = raster.Row(int(y));
    if (!h.plain) in.Read(bytes.data(), bytes.size());
    for (std::uint32_t x = 0; x < h.width; ++x) {
      for (int k = 0; k < h.depth; ++k) {
        std::uint32_t v;
        const std::size_t i = std::size_t(x) * std::size_t(h.depth) + std::size_t(k);
        if (h.tuple == Tuple::Pbm) {
          if (h.plain) {
            // Plain PBM digits need no whitespace between them.
            in.SkipSpace(false);
            const std::uint8_t c = in.Next();
            if (c != '0' && c != '1') Invalid();
            v = c - '0';
          } else {
            v = (bytes[x / 8] >> (7 - x % 8)) & 1u;
          }
        } else if (h.plain) {
          v = in.Number(h.maxval, false);
        } else if (sample_bytes == 2) {
          v = std::uint32_t(bytes[2 * i]) << 8 | bytes[2 * i + 1];  // most significant first
        } else {
          v = bytes[i];
        }
        if (v > h.maxval) Invalid();
        samples[k] = v;
      }
      PutColour(row, x, ToColour(h, samples));
    }
  }
  return raster;
}
