#include "measure/FormatPsnr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

std::string FormatPsnr(long double value, const std::string& separator) {
  value = std::fabs(value);
  if (!std::isfinite(value)) value = 0;

  // 18 significant digits, rounded to nearest: d.ddddddddddddddddde±x.
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", value);
  std::string digits;
  digits.push_back(text[0]);
  digits.append(text + 2, 17);
  // digits[i] is the digit of weight 10^(exponent - i).
  int exponent = std::atoi(text + 20);
  if (value == 0) exponent = 0;

  // Below 0.01 the first dropped digit, the hundredths, is 0: nothing rounds up.
  if (exponent < -2) return "0" + separator + "0";

  // Keep digits down to weight 10^-1, and no more than 4 of them.
  int keep = exponent + 2;  // digits with weight >= 10^-1
  if (keep > 4) keep = 4;
  bool round_up = digits[keep] >= '5';  // keep <= 4 < 18
  digits.resize(keep);
  if (round_up) {
    int i = keep - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');  // a carry out of the leading digit
      ++exponent;
    }
  }

  // Write the kept digits at their weights into integer part and one decimal.
  std::string integer_part;
  char decimal = '0';
  for (int i = 0; i < static_cast<int>(digits.size()); ++i) {
    const int weight = exponent - i;
    if (weight >= 0) {
      integer_part.push_back(digits[i]);
    } else if (weight == -1) {
      decimal = digits[i];
    }
  }
  // Weights between the last kept digit and the units are zeros.
  const int last_weight = exponent - static_cast<int>(digits.size()) + 1;
  for (int weight = last_weight - 1; weight >= 0; --weight) integer_part.push_back('0');
  const std::size_t first = integer_part.find_first_not_of('0');
  integer_part = first == std::string::npos ? "0" : integer_part.substr(first);
  return integer_part + separator + decimal;
}
