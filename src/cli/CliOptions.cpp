#include "cli/CliOptions.h"

CliParse ParseCliOptions(const std::vector<std::string>& args) {
  CliParse parse;
  std::vector<std::string> files;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_ended = true;
      } else if (arg == "--json") {
        parse.options.json = true;
      } else if (arg == "--help" || arg == "-h") {
        parse.options.help = true;
      } else if (arg == "--version") {
        parse.options.version = true;
      } else {
        parse.error = "unknown option " + arg;
        return parse;
      }
    } else {
      files.push_back(arg);
    }
  }
  if (parse.options.help || parse.options.version) return parse;
  if (files.size() != 2) {
    parse.error = files.size() < 2 ? "two picture files are needed" : "too many arguments";
    return parse;
  }
  parse.options.reference = files[0];
  parse.options.distorted = files[1];
  return parse;
}

std::string UsageLine(const std::string& program) {
  return "usage: " + program + " [--json] REFERENCE DISTORTED";
}
