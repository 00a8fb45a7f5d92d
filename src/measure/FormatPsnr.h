#pragma once

#include <string>

// The result label's text for a PSNR value: fixed point with exactly one decimal, rounded half
// up from the value's 18 significant digits, at most 4 significant digits, `separator` (the
// locale's decimal separator, UTF-8) between the integer part and the decimal. No sign, no
// thousands separator, no unit.
std::string FormatPsnr(long double value, const std::string& separator);
