#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The command line's JSON: one object per line, keys in the order they are added, numbers
// written without regard to the C library's locale (a metafile brings in Qt, whose application
// object switches the process to the user's locale, where printf would write "5,4").

// `text` as a JSON string literal, quotes included. Quotes, backslashes and control characters
// are escaped; bytes that are not well-formed UTF-8 (a file name in another encoding, a
// truncated sequence, an overlong form, a surrogate) each become U+FFFD, so that the output is
// always valid UTF-8.
std::string JsonString(std::string_view text);

// `text` with each byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Numbers as JSON writes them: always a full stop, never a thousands separator. Extended values
// are written with 21 significant digits, enough to read back the same 64-bit significand.
std::string JsonNumber(long double value);
std::string JsonNumber(double value);  // the shortest text that reads back the same double
std::string JsonNumber(std::uint64_t value);

// Builds `{"key": value, ...}`.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view raw_value);  // value already JSON
  JsonObject& AddString(std::string_view key, std::string_view text);
  JsonObject& AddNumber(std::string_view key, std::uint64_t value) {
    return Add(key, JsonNumber(value));
  }
  std::string Text() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};
