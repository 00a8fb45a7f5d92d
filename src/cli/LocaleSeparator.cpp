/*
 * Finds a decimal separator from nothing but a locale's name. The environment supplies the name,
 * which is cut into language, script and territory, each put in the letter case of the table's
 * names. Keys are then looked up from the most particular to the language alone, and a full stop
 * is the answer when none is found.
 */
#include "cli/LocaleSeparator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// Declared ahead of the included table, whose entries are of this type.
struct Separator {
  std::string_view name;  // "ru", "en_DE", "ff_Adlm", "ff_Adlm_BF"
  std::string_view separator;
};

#include "cli/LocaleSeparatorTable.inc"

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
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

// Compares exactly, so the name must already be in the table's letter case.
const Separator* Find(const std::string& name) {
  const auto* found = std::find_if(std::begin(kSeparators), std::end(kSeparators),
                                   [&](const Separator& entry) { return entry.name == name; });
  return found != std::end(kSeparators) ? found : nullptr;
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
  // With "<=" even an empty name yields one empty part, so parts[0] exists. "de-CH" gives "de" and
  // "CH", then stops at 6.
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find_first_of("_-", at), name.size());
    parts.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  const std::string language = Lower(parts[0]);
  // "C" and "POSIX" end here by their length.
  if (language.size() < 2 || language.size() > 3 || !IsLetters(language)) return ".";
  std::string script, territory;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Parts are told apart by length, not position; parts of other lengths are ignored, and a
    // later script or territory replaces an earlier one.
    if (parts[i].size() == 4 && IsLetters(parts[i])) {
      script = Lower(parts[i]);
      script[0] = char(std::toupper(static_cast<unsigned char>(script[0])));
    } else if (parts[i].size() == 2 || parts[i].size() == 3) {
      territory = Upper(parts[i]);
    }
  }
  // The most particular name the table has.
  std::vector<std::string> keys;
  // "sr_Latn_RS@latin" is tried as sr_Latn_RS, sr_Latn, sr_RS and sr.
  if (!script.empty() && !territory.empty())
    keys.push_back(language + "_" + script + "_" + territory);
  if (!script.empty()) keys.push_back(language + "_" + script);
  if (!territory.empty()) keys.push_back(language + "_" + territory);
  keys.push_back(language);
  for (const std::string& key : keys) {
    if (const Separator* found = Find(key)) return std::string(found->separator);
  }
  return ".";
}

std::string LocaleDecimalSeparator() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that isn't empty decides, even if its name is unknown: LC_ALL=C gives "."
    // whatever LANG says.
    if (value != nullptr && value[0] != '\0') return DecimalSeparatorOf(value);
  }
  return ".";
}
