#pragma once

#include <ostream>
#include <string>

#include "cli/CliOptions.h"
#include "cli/InputFile.h"

// Whether the two inputs are video: --video-size, or an input that is a sequence by itself
// (standard input, a YUV4MPEG2 stream).
bool IsVideoRun(const CliOptions& options, const InputFile& reference, const InputFile& distorted);

// Whether options that only video takes were given.
bool HasVideoOptions(const CliOptions& options);

// Compares two sequences frame by frame as they are read, several frames at once on a pool of
// threads (FramePipeline), and reports as the options ask, frame after frame in order. A
// progress line goes to `err` when `progress`. Returns the exit code; failures are reported as
// RunCli reports them. An input already open (standard input, a pipe) is read from where its
// sniffing left it.
int RunVideo(const CliOptions& options, InputFile reference, InputFile distorted, std::ostream& out,
             std::ostream& err, const std::string& separator, bool progress);
