#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "cli/CliRun.h"

// What a batch needs from the program around it.
struct BatchSettings {
  unsigned jobs = 0;                   // pairs measured at once; 0 for one per core
  std::string list_name = "the list";  // for the messages about the list itself
  std::string separator = ".";
  CliServices services;
  // Called once, on the calling thread, before the first metafile is measured: metafiles need
  // Qt's application object, which lives on the program's main thread.
  std::function<void()> start_qt = [] {};
  // Where each pair's difference map goes, kLinePlaceholder standing for its line in the list;
  // empty for none.
  std::string diff_maps;
  // A progress line on `err` ("\r<done>/<total> pairs"), for a terminal.
  bool progress = false;
};

// Measures every pair of `list` (lines REFERENCE<TAB>DISTORTED; empty lines are skipped) and
// writes one JSON object per pair and line to `out`, in the list's order: the pair's names and
// its figures, or its names, error and code. The list is read a line at a time as it arrives,
// and each pair's object is written as soon as those before it are: a list fed through a pipe
// is answered line by line. A line longer than 64 KiB, or holding a NUL byte, is that line's
// usage error (code 2). Bitmaps and icons are measured on up to `jobs` threads (as many as can
// be started; with none, on the calling thread); metafiles on the calling thread.
// Returns the exit code: 0 when every pair was measured, 3 when some picture could not be
// loaded or memory ran out, else 1 when some pair could not be measured (sizes differ, a
// malformed line, a difference map that can't be written). When the list itself can't be read
// on (a read fails, a folder, a line with no end in 16 MiB), the pairs before are reported,
// then `{"error": ..., "code": 2}`, and 2 is returned. Stops early, without measuring the rest,
// once `out` fails.
int RunBatch(std::istream& list, std::ostream& out, std::ostream& err,
             const BatchSettings& settings);
