#pragma once

#include <ostream>
#include <string>

#include "cli/CliOptions.h"

// Whether the two inputs are video: standard input ("-"), --video-size, or a file that starts
// as a YUV4MPEG2 stream.
bool IsVideoRun(const CliOptions& options);

// Whether options that only video takes were given.
bool HasVideoOptions(const CliOptions& options);

// Compares two sequences frame by frame as they are read, with a frame of each in memory and
// the next being read, and reports as the options ask. A progress line goes to `err` when
// `progress`. Returns the exit code; failures are reported as RunCli reports them.
int RunVideo(const CliOptions& options, std::ostream& out, std::ostream& err,
             const std::string& separator, bool progress);
