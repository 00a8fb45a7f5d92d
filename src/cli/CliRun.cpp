#include "cli/CliRun.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/DiffMap.h"
#include "cli/Json.h"
#include "cli/SsimOutput.h"
#include "cli/StreamedComparison.h"
#include "cli/video/VideoRun.h"
#include "measure/BlockedRowSsim.h"
#include "measure/Comparison.h"
#include "measure/FormatPsnr.h"
#include "measure/MultiScaleSsim.h"
#include "measure/Psnr.h"
#include "picture/PictureError.h"

namespace {

// One picture's load: the picture, or why not.
struct LoadSlot {
  Picture picture;
  std::optional<CliFailure> failure;
  std::exception_ptr unexpected;
};

void LoadInto(LoadSlot& slot, const InputFile& input, const CliServices& services) {
  try {
    slot.picture = services.load ? services.load(input.path) : LoadByContent(input);
  } catch (const PictureError& error) {
    slot.failure = LoadFailure(input.path, error);
  } catch (const std::bad_alloc&) {
    slot.failure = OutOfMemory(input.path);
  } catch (...) {
    // Whatever else a reader throws belongs to the thread that asked for the picture; left
    // here it would end the process.
    slot.unexpected = std::current_exception();
  }
}

}  // namespace

LoadedPair LoadPair(const InputFile& reference, const InputFile& distorted,
                    const CliServices& services) {
  // Both files are read at once: on a machine with more than one core, reading the second
  // picture costs no time. Metafiles are played one after the other on this thread, since
  // their text goes through Qt's font machinery, which belongs to the application's thread.
  LoadSlot loads[2];
  if (services.parallel_loading && !NeedsApplicationObject(reference) &&
      !NeedsApplicationObject(distorted)) {
    std::thread second;
    try {
      second = std::thread(LoadInto, std::ref(loads[1]), std::cref(distorted), std::cref(services));
    } catch (const std::system_error&) {
      // No thread to be had (a process at its limits): the second picture waits its turn.
    }
    LoadInto(loads[0], reference, services);
    if (second.joinable()) {
      second.join();
    } else {
      LoadInto(loads[1], distorted, services);
    }
  } else {
    LoadInto(loads[0], reference, services);
    LoadInto(loads[1], distorted, services);
  }
  LoadedPair pair;
  for (LoadSlot& slot : loads) {
    if (slot.unexpected) std::rethrow_exception(slot.unexpected);
    if (slot.failure) {
      pair.failure = slot.failure;
      return pair;
    }
  }
  pair.reference = std::move(loads[0].picture);
  pair.distorted = std::move(loads[1].picture);
  return pair;
}

std::variant<ComparisonFigures, CliFailure> ComparePictures(const PixelSource& reference,
                                                            const PixelSource& distorted,
                                                            const std::string& diff_map, bool ssim,
                                                            bool ms_ssim) {
  if (reference.Width() != distorted.Width() || reference.Height() != distorted.Height()) {
    return CliFailure{kExitMeasureFailed, MessageFor(PsnrOutcome::SizeMismatch).text};
  }
  // Row by row: the figures need two rows of colours and two of luminances, no working
  // buffers of the picture's size.
  const int width = reference.Width();
  try {
    std::vector<Colour> rows[2] = {std::vector<Colour>(std::size_t(width)),
                                   std::vector<Colour>(std::size_t(width))};
    RowComparison comparison{static_cast<std::uint64_t>(width)};
    std::unique_ptr<DiffMapWriter> map;
    if (!diff_map.empty()) {
      map = std::make_unique<DiffMapWriter>(diff_map, width, reference.Height());
    }
    std::optional<BlockedRowSsim> structure;
    if (ssim) structure.emplace(std::size_t(width));
    std::optional<MultiScaleSsim> scales;
    if (ms_ssim) scales.emplace(std::size_t(width));
    // From the top down, as the multi-scale SSIM's blocks are taken.
    for (int y = 0; y < reference.Height(); ++y) {
      reference.ReadRow(y, rows[0].data());
      distorted.ReadRow(y, rows[1].data());
      comparison.AddRow(rows[0].data(), rows[1].data());
      if (map) map->AddRow(comparison.Lumas(0), comparison.Lumas(1));
      if (structure) {
        structure->AddRow(rows[0].data(), rows[1].data(), comparison.Lumas(0), comparison.Lumas(1));
      }
      if (scales) scales->AddRow(comparison.Lumas(0), comparison.Lumas(1));
    }
    if (map) map->Finish();
    ComparisonFigures figures = comparison.Figures();
    figures.height = std::uint64_t(reference.Height());
    if (structure) figures.ssim = structure->Figures();
    if (scales) figures.ms_ssim = scales->Value();
    return figures;
  } catch (const DiffMapError& error) {
    return CliFailure{kExitWriteFailed, error.message};
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

std::string FiguresAsJson(const ComparisonFigures& figures, const std::string& separator) {
  JsonObject object;
  AddFigures(object, figures, separator);
  return object.Text();
}

void AddFigures(JsonObject& object, const ComparisonFigures& figures,
                const std::string& separator) {
  object.Add("psnr", JsonNumber(figures.Psnr()))
      .AddString("text", FormatPsnr(figures.Psnr(), separator))
      .AddNumber("sse", figures.sse)
      .AddNumber("width", figures.width)
      .AddNumber("height", figures.height)
      .Add("mse", JsonNumber(figures.Mse()))
      .Add("psnr_r", JsonNumber(figures.ChannelPsnr(0)))
      .Add("psnr_g", JsonNumber(figures.ChannelPsnr(1)))
      .Add("psnr_b", JsonNumber(figures.ChannelPsnr(2)))
      .Add("psnr_rgb", JsonNumber(figures.RgbPsnr()))
      .AddNumber("max_diff", std::uint64_t(figures.max_diff))
      .AddNumber("differing", figures.differing);
  if (figures.ssim) AddSsimFigures(object, *figures.ssim);
  if (figures.ms_ssim) AddMsSsim(object, *figures.ms_ssim);
}

std::string FiguresAsText(const ComparisonFigures& figures, const std::string& separator) {
  // The JSON's names and order, values as a person reads them: decibels with one decimal and
  // the locale's separator, like the one-number output.
  std::string mse = JsonNumber(figures.Mse());
  if (const std::size_t dot = mse.find('.'); dot != std::string::npos) {
    mse.replace(dot, 1, separator);
  }
  const std::pair<const char*, std::string> rows[] = {
      {"psnr", FormatPsnr(figures.Psnr(), separator)},
      {"psnr_r", FormatPsnr(figures.ChannelPsnr(0), separator)},
      {"psnr_g", FormatPsnr(figures.ChannelPsnr(1), separator)},
      {"psnr_b", FormatPsnr(figures.ChannelPsnr(2), separator)},
      {"psnr_rgb", FormatPsnr(figures.RgbPsnr(), separator)},
      {"mse", mse},
      {"sse", JsonNumber(figures.sse)},
      {"max_diff", JsonNumber(std::uint64_t(figures.max_diff))},
      {"differing", JsonNumber(figures.differing)},
      {"width", JsonNumber(figures.width)},
      {"height", JsonNumber(figures.height)},
  };
  std::string text;
  for (const auto& [name, value] : rows) {
    std::string line = name;
    line.resize(11, ' ');
    text += line + value + "\n";
  }
  if (figures.ssim) text += SsimFiguresAsText(*figures.ssim, separator);
  if (figures.ms_ssim) text += MsSsimAsText(*figures.ms_ssim, separator);
  return text;
}

std::variant<ComparisonFigures, CliFailure> ComparePair(const InputFile& reference,
                                                        const InputFile& distorted,
                                                        const CliServices& services,
                                                        const std::string& diff_map,
                                                        DrawnInPart* drawn_in_part) {
  if (!diff_map.empty()) {
    if (auto refusal = DiffMapReplacesInput(diff_map, reference.path, distorted.path)) {
      return CliFailure{kExitUsage, *refusal};
    }
  }
  if (services.streaming) {
    if (auto streamed = CompareStreamed(reference, distorted, diff_map, services.ssim,
                                        services.ms_ssim, services.whole_machine)) {
      return std::move(*streamed);
    }
  }
  LoadedPair pair = LoadPair(reference, distorted, services);
  if (pair.failure) return *pair.failure;
  if (drawn_in_part != nullptr) {
    // Only metafiles are drawn, and they are never streamed: a loaded picture tells it all.
    if (pair.reference.Playback().DrawnInPart()) {
      drawn_in_part->reference = pair.reference.Playback();
    }
    if (pair.distorted.Playback().DrawnInPart()) {
      drawn_in_part->distorted = pair.distorted.Playback();
    }
  }
  return ComparePictures(pair.reference.Pixels(), pair.distorted.Pixels(), diff_map, services.ssim,
                         services.ms_ssim);
}

std::variant<ComparisonFigures, CliFailure> ComparePair(const std::string& reference,
                                                        const std::string& distorted,
                                                        const CliServices& services,
                                                        const std::string& diff_map,
                                                        DrawnInPart* drawn_in_part) {
  return ComparePair(SniffFile(reference), SniffFile(distorted), services, diff_map, drawn_in_part);
}

namespace {

// One side of "incomplete": what was left out, counted and said.
std::string LeftOutJson(const PlaybackStats& stats) {
  return JsonObject()
      .AddNumber("operations_over_work_limit", stats.over_budget)
      .AddNumber("bitmaps_refused", stats.refused_bitmaps)
      .AddNumber("short_records_skipped", stats.short_records)
      .Add("cut_short", stats.cut_short ? "true" : "false")
      .AddString("text", LeftOutText(stats))
      .Text();
}

}  // namespace

void AddIncomplete(JsonObject& object, const DrawnInPart& drawn_in_part) {
  if (!drawn_in_part.reference && !drawn_in_part.distorted) return;
  JsonObject sides;
  if (drawn_in_part.reference) sides.Add("reference", LeftOutJson(*drawn_in_part.reference));
  if (drawn_in_part.distorted) sides.Add("distorted", LeftOutJson(*drawn_in_part.distorted));
  object.Add("incomplete", sides.Text());
}

void ReportDrawnInPart(std::ostream& err, const std::string& reference,
                       const std::string& distorted, const DrawnInPart& drawn_in_part) {
  if (drawn_in_part.reference) {
    err << reference << ": drawn in part: " << LeftOutText(*drawn_in_part.reference) << "\n";
  }
  if (drawn_in_part.distorted) {
    err << distorted << ": drawn in part: " << LeftOutText(*drawn_in_part.distorted) << "\n";
  }
}

int RunCli(const CliOptions& options, InputFile reference, InputFile distorted, std::ostream& out,
           std::ostream& err, const std::string& separator, const CliServices& services) {
  if (IsVideoRun(options, reference, distorted)) {
    if (options.ms_ssim) {
      ReportFailure(options.json, out, err, {kExitUsage, kMsSsimNotForVideo});
      return kExitUsage;
    }
    return RunVideo(options, std::move(reference), std::move(distorted), out, err, separator,
                    services.progress);
  }
  if (HasVideoOptions(options)) {
    ReportFailure(options.json, out, err,
                  {kExitUsage, "--video-size, --frames, --frames-out and --plot are for video"});
    return kExitUsage;
  }
  CliServices asked = services;
  asked.ssim = asked.ssim || options.ssim;
  asked.ms_ssim = asked.ms_ssim || options.ms_ssim;
  DrawnInPart drawn_in_part;
  const auto compared = ComparePair(reference, distorted, asked, options.diff_map, &drawn_in_part);
  if (const auto* failure = std::get_if<CliFailure>(&compared)) {
    ReportFailure(options.json, out, err, *failure);
    return failure->code;
  }
  const auto& figures = std::get<ComparisonFigures>(compared);
  ReportDrawnInPart(err, options.reference, options.distorted, drawn_in_part);
  if (options.json) {
    JsonObject object;
    AddFigures(object, figures, separator);
    AddIncomplete(object, drawn_in_part);
    out << object.Text() << "\n";
  } else if (options.all) {
    out << FiguresAsText(figures, separator);
  } else {
    out << FormatPsnr(figures.Psnr(), separator) << "\n";
    if (figures.ssim) out << FormatSsim(figures.ssim->luma, separator) << "\n";
    if (figures.ms_ssim) out << FormatSsim(*figures.ms_ssim, separator) << "\n";
  }
  return kExitMeasured;
}

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err,
           const std::string& separator, const CliServices& services) {
  InputFile reference = SniffArgument(options.reference);
  InputFile distorted = SniffArgument(options.distorted);
  return RunCli(options, std::move(reference), std::move(distorted), out, err, separator, services);
}
