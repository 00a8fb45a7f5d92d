/*
 * Turns text and numbers into JSON tokens and joins them into one object on a single line. Text is
 * measured one UTF-8 sequence at a time, repaired where malformed, and only then escaped and
 * quoted. JsonObject keeps its text without the closing brace, which Text() adds to a copy, so
 * members can still be added after it was called.
 */
#include "cli/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when its first byte
// starts none (the Unicode standard's table 3-7 of well-formed byte sequences).
std::size_t SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The text must not be empty: its first byte is read without a check.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed, and the reads below stay
  // inside the view.
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = SequenceLength(text);
    if (n == 0) {
      out += kReplacement;
      // Only one byte is dropped, so the scan resumes right after it: E2 82 41 gives two
      // replacement characters, then "A".
      text.remove_prefix(1);
    } else {
      out += text.substr(0, n);
      text.remove_prefix(n);
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string quoted = "\"";
  for (const char ch : valid) {
    // Every byte of a multi-byte sequence is 0x80 or above, so testing single bytes never splits
    // one. Unsigned, because a negative char would pass as a control character.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

std::string JsonNumber(long double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no infinities
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 21);
  return result.ec == std::errc() ? std::string(text, result.ptr) : "null";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return result.ec == std::errc() ? std::string(text, result.ptr) : "null";
}

std::string JsonNumber(std::uint64_t value) {
  // The largest value has 20 digits, so the conversion can't run out of room.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view raw_value) {
  // A size of 1 is the opening brace alone, so the first member gets no comma. Duplicate keys are
  // not looked for.
  if (text_.size() > 1) text_ += ", ";
  text_ += JsonString(key);
  text_ += ": ";
  text_ += raw_value;
  return *this;
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view text) {
  return Add(key, JsonString(text));
}
