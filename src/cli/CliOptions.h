#pragma once

#include <string>
#include <vector>

// What the command line asked for.
struct CliOptions {
  std::string reference;  // picture 1
  std::string distorted;  // picture 2
  bool json = false;
  bool help = false;
  bool version = false;
};

struct CliParse {
  CliOptions options;
  std::string error;  // non-empty: a usage error, to be shown with the usage line
};

// Parses the arguments after the program's name. "--" ends the options, so that a file whose
// name starts with "-" can still be named.
CliParse ParseCliOptions(const std::vector<std::string>& args);

// The usage line, without a trailing newline.
std::string UsageLine(const std::string& program);
