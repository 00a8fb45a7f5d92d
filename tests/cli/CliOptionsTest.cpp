#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliOptions.h"
#include "measure/Luma.h"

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

std::string SourceText(const std::string& relative) {
  std::ifstream file(std::string(ZT_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The worked colours ("(R, G, B) gives N") that the help, the README and the manual page give
// to show what the luminance is: each must be LumaOf's, since a reader checks the text by them.
TEST(HelpText, WorkedLuminancesAreWhatIsComputed) {
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"--help", HelpText("p")},
                                   {"README.md", SourceText("README.md")},
                                   {"zento-psnr.1", SourceText("packaging/zento-psnr.1")}}) {
    int count = 0;
    for (std::size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
      // A space in the format takes any run of whitespace, line ends included, or none.
      unsigned r = 0, g = 0, b = 0, luma = 0;
      int length = 0;
      if (std::sscanf(text.c_str() + at, "(%u ,%u ,%u ) gives %u%n", &r, &g, &b, &luma, &length) !=
              4 ||
          length == 0) {
        continue;
      }
      ++count;
      EXPECT_EQ(unsigned(LumaOf(MakeColour(r, g, b))), luma)
          << name << ": " << text.substr(at, std::size_t(length));
    }
    EXPECT_GE(count, 3) << name;
  }
}

}  // namespace
