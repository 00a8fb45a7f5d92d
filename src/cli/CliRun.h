#pragma once

#include <ostream>
#include <string>

#include "cli/CliOptions.h"

// Exit codes.
enum CliExit { kExitMeasured = 0, kExitMeasureFailed = 1, kExitUsage = 2, kExitLoadFailed = 3 };

// Loads both pictures, measures, and reports on `out` (the result) or `err` (failures), with
// `separator` as the decimal separator of the result text. Returns the exit code. With
// `parallel_loading`, two bitmaps or icons are read on two threads.
int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err,
           const std::string& separator, bool parallel_loading = true);

// `text` as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);
