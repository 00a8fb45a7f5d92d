#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/InputFile.h"
#include "measure/Comparison.h"
#include "picture/Picture.h"

class JsonObject;

// How RunCli loads pictures.
struct CliServices {
  // A loader in place of each file's own reader (tests put theirs in); empty for the reader
  // of the format the file was sniffed as.
  std::function<Picture(const std::string& path)> load;
  // Bitmaps and icons are read on two threads at once; metafiles always on the caller's.
  bool parallel_loading = true;
  // Also the SSIM figures (--ssim), which cost more than the rest.
  bool ssim = false;
  // Also the multi-scale SSIM (--ms-ssim), which takes the rows from the top down: the pair is
  // then never shared out in blocks of rows.
  bool ms_ssim = false;
  // A progress line on the error stream for long work (standard error is a terminal).
  bool progress = false;
  // Two bitmaps are read a row at a time instead of being loaded (CompareStreamed); the loader
  // is then not asked.
  bool streaming = true;
  // The pair has the machine to itself, so the SSIM may take every core; not in a batch, whose
  // pairs are measured side by side.
  bool whole_machine = true;
};

// Loads both pictures, on two threads where `services` allow. A load failure is reported for
// the file whose load failed, the reference's first when both did; any other exception thrown
// by a load, of whatever type, is carried back and rethrown here, the reference's first.
struct LoadedPair {
  Picture reference;
  Picture distorted;
  std::optional<CliFailure> failure;
};
LoadedPair LoadPair(const InputFile& reference, const InputFile& distorted,
                    const CliServices& services);

// Measures the two inputs, pictures or sequences, and reports on `out` (the result, and failures
// under --json) or `err` (failures), with `separator` as the decimal separator of the result
// text. Returns the exit code. Exceptions other than a picture's failure to load travel on to
// the caller.
int RunCli(const CliOptions& options, InputFile reference, InputFile distorted, std::ostream& out,
           std::ostream& err, const std::string& separator, const CliServices& services = {});
// The same with the inputs the options name, each sniffed as SniffArgument does.
int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err,
           const std::string& separator, const CliServices& services = {});

// The figures of two loaded pictures, row by row, or why they can't be had: sizes that differ
// (exit 1, the measurement's text), memory for a row that can't be had (exit 5). Gives the
// measurement's sse and PSNR for every pair MeasurePsnr measures.
// With `diff_map`, the picture of the differences is written there as well (exit 4 when it
// can't be); with `ssim`, the SSIM figures are worked out too, and with `ms_ssim` the
// multi-scale SSIM.
std::variant<ComparisonFigures, CliFailure> ComparePictures(const PixelSource& reference,
                                                            const PixelSource& distorted,
                                                            const std::string& diff_map = {},
                                                            bool ssim = false,
                                                            bool ms_ssim = false);

// What playback left out of each picture of a pair that was drawn in part (a metafile whose
// records or bitmaps were skipped); both empty when both pictures are whole.
struct DrawnInPart {
  std::optional<PlaybackStats> reference;
  std::optional<PlaybackStats> distorted;
};

// The figures of two files: read a row at a time when both are bitmaps (and `services` allow),
// loaded otherwise; or the failure to report. With `drawn_in_part`, the pictures that were
// loaded drawn in part are set there.
std::variant<ComparisonFigures, CliFailure> ComparePair(const InputFile& reference,
                                                        const InputFile& distorted,
                                                        const CliServices& services,
                                                        const std::string& diff_map = {},
                                                        DrawnInPart* drawn_in_part = nullptr);
// The same for two paths, each sniffed as SniffFile does.
std::variant<ComparisonFigures, CliFailure> ComparePair(const std::string& reference,
                                                        const std::string& distorted,
                                                        const CliServices& services,
                                                        const std::string& diff_map = {},
                                                        DrawnInPart* drawn_in_part = nullptr);

// The figures of a picture drawn in part are those of what was drawn; a measured pair says so.
// As a field of its JSON object, "incomplete": {"reference": {...}, "distorted": {...}}, with
// only the sides drawn in part (nothing when both are whole); and as one line on `err` for each
// such side: "FILE: drawn in part: 12 drawing operations skipped (work limit)".
void AddIncomplete(JsonObject& object, const DrawnInPart& drawn_in_part);
void ReportDrawnInPart(std::ostream& err, const std::string& reference,
                       const std::string& distorted, const DrawnInPart& drawn_in_part);

// The figures as --json writes them (one object, no newline) and as --all does (one a line).
std::string FiguresAsJson(const ComparisonFigures& figures, const std::string& separator);
std::string FiguresAsText(const ComparisonFigures& figures, const std::string& separator);
// The fields of FiguresAsJson, added to an object that may hold others before them.
void AddFigures(JsonObject& object, const ComparisonFigures& figures, const std::string& separator);
