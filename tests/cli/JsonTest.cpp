#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "CommaLocale.h"
#include "cli/Json.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string in;
  std::string out;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class ValidUtf8Cases : public testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8Cases, KeepsWellFormedTextAndReplacesEveryBadByte) {
  EXPECT_EQ(ValidUtf8(GetParam().in), GetParam().out);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Sequences, ValidUtf8Cases,
    testing::Values(Utf8Case{"Ascii", "a/b c.bmp", "a/b c.bmp"},
                    Utf8Case{"TwoThreeAndFourBytes", "д€𝄞", "д€𝄞"},
                    Utf8Case{"Latin1Name", "caf\xE9.bmp", "caf" + kFffd + ".bmp"},
                    Utf8Case{"LoneContinuation", "\x80x", kFffd + "x"},
                    Utf8Case{"TruncatedAtTheEnd", "a\xD0", "a" + kFffd},
                    Utf8Case{"TruncatedThreeByte", "\xE2\x82x", kFffd + kFffd + "x"},
                    Utf8Case{"OverlongSlash", "\xC0\xAF", kFffd + kFffd},
                    Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                    Utf8Case{"AboveTheLastCodePoint", "\xF4\x90\x80\x80",
                             kFffd + kFffd + kFffd + kFffd},
                    Utf8Case{"NeverALeadByte", "\xFF\xFE", kFffd + kFffd},
                    Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(JsonString, EscapesQuotesBackslashesControlsAndBadBytes) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01\x7F\xFFд"),
            "\"a\\\"b\\\\c\\u000a\\u0001\\u007f" + kFffd + "д\"");
}

TEST(JsonNumber, WritesAFullStopWhateverTheCLocale) {
  const TempDir* dir = CommaLocaleDir();
  if (dir == nullptr) GTEST_SKIP() << "no comma locale could be made (localedef)";
  // What printf writes under the C locale is the expected text.
  const long double values[] = {5.4354L, 32.0562533765324178727L, 100.0L, 0.034L};
  std::string expected[4];
  for (int i = 0; i < 4; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", values[i]);
    expected[i] = text;
  }
  ::setenv("LOCPATH", dir->Path().c_str(), 1);
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, kCommaLocale), nullptr);
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.1f", 5.5);  // the fault the locale brings
  EXPECT_STREQ(printed, "5,5");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(JsonNumber(values[i]), expected[i]);
  EXPECT_EQ(JsonNumber(0.25), "0.25");
  EXPECT_EQ(JsonNumber(std::uint64_t{1234567890123}), "1234567890123");
  std::setlocale(LC_NUMERIC, old.c_str());
  ::unsetenv("LOCPATH");
}

TEST(JsonObject, KeepsTheOrderOfItsKeys) {
  EXPECT_EQ(JsonObject().AddString("error", "x").AddNumber("code", 3).Text(),
            "{\"error\": \"x\", \"code\": 3}");
  EXPECT_EQ(JsonObject().Text(), "{}");
}

}  // namespace
