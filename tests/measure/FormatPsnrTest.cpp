#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "measure/FormatPsnr.h"

namespace {

struct FormatCase {
  long double value;
  const char* separator;
  const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << static_cast<double>(c.value) << " -> " << c.text;
}

class FormatPsnrCases : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatPsnrCases, GivesOneDecimalRoundedHalfUp) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatPsnr(c.value, c.separator), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatPsnrCases,
    testing::Values(FormatCase{100.0L, ".", "100.0"}, FormatCase{100.0L, ",", "100,0"},
                    FormatCase{34.25L, ".", "34.3"}, FormatCase{0.25L, ".", "0.3"},
                    FormatCase{0.0341L, ".", "0.0"}, FormatCase{0.05L, ",", "0,1"},
                    FormatCase{0.0006L, ".", "0.0"}, FormatCase{9.96L, ".", "10.0"},
                    FormatCase{99.95L, ".", "100.0"}, FormatCase{32.056L, ".", "32.1"},
                    FormatCase{48.131L, ",", "48,1"}, FormatCase{141.45L, ".", "141.5"},
                    FormatCase{0.0L, ".", "0.0"}, FormatCase{7.0L, ".", "7.0"},
                    // The four-digit cap rounds at the tens from 1000 up.
                    FormatCase{1234.56L, ".", "1235.0"}, FormatCase{12345.6L, ".", "12350.0"},
                    // A separator of more than one byte (the window passes the locale's).
                    FormatCase{12.34L, "\xC2\xB7",
                               "12\xC2\xB7"
                               "3"}));

TEST(FormatPsnr, RoundsFromEighteenDigitsNotFromTheBinaryValue) {
  // The extended 2.05 lies 9e-20 below 2.05 and reads 2.05000000000000000 at 18 digits: the
  // half rounds up. The double 2.05 lies 2e-16 below and reads 2.04999999999999982.
  EXPECT_EQ(FormatPsnr(2.05L, "."), "2.1");
  EXPECT_EQ(FormatPsnr(static_cast<long double>(2.05), "."), "2.0");
}

}  // namespace
