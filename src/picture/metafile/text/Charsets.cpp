#include "picture/metafile/text/Charsets.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace charsets {

const char* CodePageOf(std::uint8_t charset) {
  switch (charset) {
    case gdi::kMacCharset:
      return "MACINTOSH";
    case gdi::kShiftJisCharset:
      return "CP932";
    case gdi::kHangulCharset:
      return "CP949";
    case gdi::kJohabCharset:
      return "JOHAB";
    case gdi::kGb2312Charset:
      return "CP936";
    case gdi::kChineseBig5Charset:
      return "CP950";
    case gdi::kGreekCharset:
      return "CP1253";
    case gdi::kTurkishCharset:
      return "CP1254";
    case gdi::kVietnameseCharset:
      return "CP1258";
    case gdi::kHebrewCharset:
      return "CP1255";
    case gdi::kArabicCharset:
      return "CP1256";
    case gdi::kBalticCharset:
      return "CP1257";
    case gdi::kRussianCharset:
      return "CP1251";
    case gdi::kThaiCharset:
      return "CP874";
    case gdi::kEastEuropeCharset:
      return "CP1250";
    case gdi::kOemCharset:
      return "CP437";
    default:
      return "CP1252";
  }
}

bool IsLeadByte(std::uint8_t charset, std::uint8_t byte) {
  switch (charset) {
    case gdi::kShiftJisCharset:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case gdi::kHangulCharset:
    case gdi::kGb2312Charset:
    case gdi::kChineseBig5Charset:
      return byte >= 0x81 && byte <= 0xFE;
    case gdi::kJohabCharset:
      return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xF9);
    default:
      return false;
  }
}

namespace {

// An iconv conversion to UTF-16 in the machine's byte order, opened at its first use (most
// text is ASCII, and opening costs more than decoding a short run) and closed when it goes.
class Converter {
 public:
  explicit Converter(const char* from) : from_(from) {}
  ~Converter() {
    if (cd_ != kNone) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The UTF-16 units of one character's bytes; empty when the code page has none for them.
  QString Convert(const std::uint8_t* bytes, std::size_t count) {
    if (!opened_) {
      opened_ = true;
      cd_ = iconv_open("UTF-16LE", from_);
    }
    if (cd_ == kNone) return {};
    std::array<char, 32> out{};
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    std::size_t in_left = count;
    char* to = out.data();
    std::size_t out_left = out.size();
    const std::size_t result = iconv(cd_, &in, &in_left, &to, &out_left);
    // Flush a decoder that holds back a base letter for a combining mark (Vietnamese).
    iconv(cd_, nullptr, nullptr, &to, &out_left);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (result == static_cast<std::size_t>(-1) && in_left != 0) return {};
    const std::size_t units = (out.size() - out_left) / 2;
    QString text;
    for (std::size_t i = 0; i < units; ++i) {
      text.append(QChar(char16_t(std::uint8_t(out[2 * i]) | std::uint8_t(out[2 * i + 1]) << 8)));
    }
    return text;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  const char* from_;
  bool opened_ = false;
  iconv_t cd_ = kNone;
};

}  // namespace

Decoded Decode(const std::uint8_t* bytes, std::size_t count, std::uint8_t charset) {
  Decoded decoded;
  decoded.text.reserve(static_cast<qsizetype>(count));
  decoded.first_byte.reserve(count);
  auto add = [&](QString units, std::size_t at) {
    for (const QChar c : units) {
      decoded.text.append(c);
      decoded.first_byte.push_back(at);
    }
  };
  if (charset == gdi::kSymbolCharset) {
    for (std::size_t i = 0; i < count; ++i) {
      add(QString(QChar(bytes[i] < 0x20 ? char16_t(bytes[i]) : FromSymbolByte(bytes[i]))), i);
    }
    return decoded;
  }
  Converter converter(CodePageOf(charset));
  for (std::size_t i = 0; i < count;) {
    const std::size_t length = IsLeadByte(charset, bytes[i]) && i + 1 < count ? 2 : 1;
    QString units;
    if (bytes[i] < 0x80 && length == 1) {
      units = QString(QChar(char16_t(bytes[i])));
    } else {
      units = converter.Convert(bytes + i, length);
    }
    add(units.isEmpty() ? QString(QChar(char16_t(0xFFFD))) : units, i);
    i += length;
  }
  return decoded;
}

std::vector<std::int32_t> AdvancesPerUnit(const Decoded& decoded,
                                          const std::vector<std::int32_t>& per_byte, bool pairs) {
  const std::size_t step = pairs ? 2 : 1;
  const std::size_t bytes = per_byte.size() / step;
  std::vector<std::int32_t> out(decoded.first_byte.size() * step, 0);
  for (std::size_t u = 0; u < decoded.first_byte.size(); ++u) {
    const std::size_t first = decoded.first_byte[u];
    // The character's first unit takes the advances of all its bytes.
    if (u > 0 && decoded.first_byte[u - 1] == first) continue;
    std::size_t next = u + 1;
    while (next < decoded.first_byte.size() && decoded.first_byte[next] == first) ++next;
    const std::size_t end = next < decoded.first_byte.size() ? decoded.first_byte[next] : bytes;
    for (std::size_t k = 0; k < step; ++k) {
      std::int64_t sum = 0;
      for (std::size_t b = first; b < end && b < bytes; ++b) sum += per_byte[b * step + k];
      out[u * step + k] = std::int32_t(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
    }
  }
  return out;
}

}  // namespace charsets
