#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  bool json;
  std::string reference;
  std::string distorted;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << "'" << a << "' ";
}

class ParseCliOptionsCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCliOptionsCases, TakesTwoFilesAndTheJsonSwitch) {
  const ParseCase& c = GetParam();
  const CliParse parse = ParseCliOptions(c.args);
  EXPECT_EQ(parse.error.empty(), c.ok) << parse.error;
  if (c.ok) {
    EXPECT_EQ(parse.options.json, c.json);
    EXPECT_EQ(parse.options.reference, c.reference);
    EXPECT_EQ(parse.options.distorted, c.distorted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCliOptionsCases,
    testing::Values(ParseCase{{"a.bmp", "b.bmp"}, true, false, "a.bmp", "b.bmp"},
                    ParseCase{{"--json", "a.bmp", "b.bmp"}, true, true, "a.bmp", "b.bmp"},
                    ParseCase{{"a.bmp", "--json", "b.bmp"}, true, true, "a.bmp", "b.bmp"},
                    ParseCase{{"--", "-a.bmp", "--json"}, true, false, "-a.bmp", "--json"},
                    ParseCase{{"-", "b.bmp"}, true, false, "-", "b.bmp"},
                    ParseCase{{}, false, false, "", ""}, ParseCase{{"a.bmp"}, false, false, "", ""},
                    ParseCase{{"a.bmp", "b.bmp", "c.bmp"}, false, false, "", ""},
                    ParseCase{{"--jsn", "a.bmp", "b.bmp"}, false, false, "", ""}));

TEST(ParseCliOptions, HelpAndVersionNeedNoFiles) {
  EXPECT_TRUE(ParseCliOptions({"--help"}).options.help);
  EXPECT_TRUE(ParseCliOptions({"-h"}).error.empty());
  EXPECT_TRUE(ParseCliOptions({"--version"}).options.version);
  EXPECT_TRUE(ParseCliOptions({"--version"}).error.empty());
}

TEST(ParseCliOptions, KeepsTheFirstErrorAndStillSeesJson) {
  const CliParse parse = ParseCliOptions({"--bogus", "--json", "--other", "a.bmp"});
  EXPECT_EQ(parse.error, "unknown option --bogus");
  EXPECT_TRUE(parse.options.json);
  EXPECT_EQ(ParseCliOptions({"--json=1", "a", "b"}).error, "option --json takes no value");
}

TEST(HelpText, ListsEveryOptionAndExitCode) {
  const std::string help = HelpText("zento-psnr");
  for (const char* text : {"--json", "-h, --help", "--version", "U+FFFD", "  4  ", "  5  "}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
