#pragma once

// A locale whose decimal separator is a comma, compiled by the test into a folder of its own
// (the machine need not have it installed): point LOCPATH at the folder to use it.

#include <cstdlib>
#include <memory>
#include <string>

#include "testutils/TempDir.h"

using namespace testutils;

inline constexpr const char* kCommaLocale = "ru_RU.UTF-8";

inline const TempDir* CommaLocaleDir() {
  static const std::unique_ptr<TempDir> dir = [] {
    auto made = std::make_unique<TempDir>();
    const std::string command =
        "localedef -i ru_RU -f UTF-8 '" + made->File(kCommaLocale) + "' >/dev/null 2>&1";
    if (made->Path().empty() || std::system(command.c_str()) != 0) made.reset();
    return made;
  }();
  return dir.get();
}
