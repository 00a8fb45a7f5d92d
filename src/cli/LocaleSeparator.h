#pragma once

#include <string>
#include <string_view>

// The decimal separator of the user's locale, as the window shows it (Qt's system locale on
// Linux) but without loading Qt: the locale named by LC_ALL, else LC_NUMERIC, else LANG (empty
// ones skipped), looked up in a table made from Qt's locale data (make-separator-table). "."
// when none is named or the name is not a locale's.
std::string LocaleDecimalSeparator();

// The same for one locale name, such as "ru_RU.UTF-8", "de-CH" or "sr_Latn_RS@latin".
std::string DecimalSeparatorOf(std::string_view locale_name);
