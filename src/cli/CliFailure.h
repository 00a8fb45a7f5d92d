#pragma once

#include <exception>
#include <ostream>
#include <string>

#include "picture/PictureError.h"

// Exit codes, as --help lists them.
enum CliExit {
  kExitMeasured = 0,
  kExitMeasureFailed = 1,  // sizes differ, an unexpected failure
  kExitUsage = 2,
  kExitLoadFailed = 3,  // can't open, not valid, unknown type, a fixed limit
  kExitWriteFailed = 4,
  kExitOutOfMemory = 5,
};

// A failure the command line reports: its exit code and its message.
struct CliFailure {
  int code = kExitMeasured;
  std::string message;
};

// Memory ran out (exit 5): "Out of memory", or "NAME: Out of memory" for what was being read.
CliFailure OutOfMemory(const std::string& name = {});

// The message and exit code for a picture that failed to load, going by the error's kind:
// "NAME: Cannot open file: <reason>", "NAME: Out of memory", "NAME: Picture too large: <limit>".
CliFailure LoadFailure(const std::string& path, const PictureError& error);

// The failure to report for `error`, thrown while `path` was being read: a PictureError as
// LoadFailure has it, std::bad_alloc as out of memory; anything else is rethrown.
CliFailure LoadFailureOf(const std::string& path, std::exception_ptr error);

// A failure reported as --json reports it, or as a line on `err`.
void ReportFailure(bool json, std::ostream& out, std::ostream& err, const CliFailure& failure);
