#include "cli/LocaleSeparator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

struct Separator {
  std::string_view name;  // a language ("ru"), or a language and territory ("en_DE")
  std::string_view separator;
};

#include "cli/LocaleSeparatorTable.inc"

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return out;
}

template <std::size_t N>
const Separator* Find(const Separator (&table)[N], std::string_view name) {
  const auto* found = std::find_if(std::begin(table), std::end(table),
                                   [&](const Separator& entry) { return entry.name == name; });
  return found != std::end(table) ? found : nullptr;
}

bool IsLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalpha(c) != 0; });
}

}  // namespace

std::string DecimalSeparatorOf(std::string_view locale_name) {
  // language[_Script][_TERRITORY][.codeset][@modifier], with '_' or '-' between the parts and
  // any case, as Qt reads it.
  const std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find_first_of("_-", at), name.size());
    parts.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  const std::string language = Lower(parts[0]);
  if (language.size() < 2 || language.size() > 3 || !IsLetters(language)) return ".";
  std::string territory;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].size() == 2 || parts[i].size() == 3) territory = Upper(parts[i]);
  }
  if (!territory.empty()) {
    if (const Separator* own = Find(kTerritories, language + "_" + territory)) {
      return std::string(own->separator);
    }
  }
  if (const Separator* spoken = Find(kLanguages, language)) return std::string(spoken->separator);
  return ".";
}

std::string LocaleDecimalSeparator() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return DecimalSeparatorOf(value);
  }
  return ".";
}
