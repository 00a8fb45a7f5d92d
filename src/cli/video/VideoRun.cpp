#include "cli/video/VideoRun.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "cli/CliFailure.h"
#include "cli/Json.h"
#include "cli/SsimOutput.h"
#include "cli/video/FramePipeline.h"
#include "cli/video/FrameSource.h"
#include "cli/video/SvgPlot.h"
#include "cli/video/VideoFigures.h"
#include "measure/FormatPsnr.h"
#include "picture/PictureError.h"

namespace {

// Sequences longer than this get a progress line on a terminal.
constexpr std::uint64_t kLongSequence = 100;
const char* const kPlaneNames[] = {"y", "u", "v", "yuv"};

std::unique_ptr<FrameSource> OpenSequence(InputFile& file, const CliOptions& options) {
  std::unique_ptr<ByteInput> input =
      file.stream ? std::move(file.stream) : OpenByteInput(file.path);
  if (LooksLikeY4m(*input)) return OpenY4m(std::move(input));
  if (options.video_width == 0) {
    throw PictureError(PictureFailure::NotValid,
                       "not a YUV4MPEG2 stream (raw frames need --video-size)");
  }
  const std::string format = options.pixel_format.empty() ? "yuv420p" : options.pixel_format;
  return OpenRawVideo(std::move(input),
                      *GeometryOfPixelFormat(format, options.video_width, options.video_height));
}

std::string Describe(const VideoGeometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " " + g.Name();
}

// One sequence being read.
struct Sequence {
  std::string path;
  std::unique_ptr<FrameSource> source;
  bool empty = false;  // known to hold no frame
};

std::string FrameLine(const SequenceFigures& sequence, const FrameFigures& frame, int planes,
                      bool ssim) {
  JsonObject object;
  object.AddNumber("frame", frame.number);
  for (int p = 0; p < planes; ++p) {
    object.Add(std::string("psnr_") + kPlaneNames[p], JsonNumber(sequence.FramePsnr(frame, p)));
  }
  object.Add("psnr_yuv", JsonNumber(sequence.FramePsnr(frame, 3)));
  for (int p = 0; p < planes; ++p) {
    object.AddNumber(std::string("sse_") + kPlaneNames[p], frame.sse[std::size_t(p)]);
  }
  if (ssim) object.Add("ssim_y", frame.ssim_y ? JsonNumber(*frame.ssim_y) : "null");
  return object.Text();
}

}  // namespace

bool HasVideoOptions(const CliOptions& options) {
  return options.video_width != 0 || options.frames != 0 || !options.frames_out.empty() ||
         !options.plot.empty();
}

bool IsVideoRun(const CliOptions& options, const InputFile& reference, const InputFile& distorted) {
  return options.video_width != 0 || reference.IsSequence() || distorted.IsSequence();
}

int RunVideo(const CliOptions& options, InputFile reference, InputFile distorted, std::ostream& out,
             std::ostream& err, const std::string& separator, bool progress) {
  const auto fail = [&](const CliFailure& failure) {
    ReportFailure(options.json, out, err, failure);
    return failure.code;
  };
  Sequence sequences[2];
  InputFile* inputs[2] = {&reference, &distorted};
  for (int i = 0; i < 2; ++i) {
    Sequence& s = sequences[i];
    s.path = inputs[i]->path;
    try {
      s.source = OpenSequence(*inputs[i], options);
      s.empty = !s.source->FrameMayFollow();
    } catch (...) {
      return fail(LoadFailureOf(s.path, std::current_exception()));
    }
  }
  const VideoGeometry geometry = sequences[0].source->Geometry();
  if (!(sequences[1].source->Geometry() == geometry)) {
    return fail({kExitMeasureFailed, "The sequences' frames differ: " + sequences[0].path + " is " +
                                         Describe(geometry) + ", " + sequences[1].path + " is " +
                                         Describe(sequences[1].source->Geometry())});
  }
  std::unique_ptr<FramePipeline> pipeline;
  try {
    FrameSource* const sources[2] = {sequences[0].source.get(), sequences[1].source.get()};
    // An empty sequence reads no frame: its end is found before a buffer is needed.
    const std::uint64_t bytes[2] = {sequences[0].empty ? 0 : geometry.FrameBytes(),
                                    sequences[1].empty ? 0 : geometry.FrameBytes()};
    PipelineSettings settings;
    settings.ssim = options.ssim;
    settings.frames = options.frames;
    pipeline = std::make_unique<FramePipeline>(sources, bytes, settings);
  } catch (const std::bad_alloc&) {
    return fail(OutOfMemory());
  }

  std::ofstream frames_file;
  std::ostream* frames_out = nullptr;
  if (options.frames_out == "-") {
    frames_out = &out;
  } else if (!options.frames_out.empty()) {
    frames_file.open(options.frames_out, std::ios::binary | std::ios::trunc);
    if (!frames_file) {
      return fail(
          {kExitWriteFailed, options.frames_out + ": cannot write: " + std::strerror(errno)});
    }
    frames_out = &frames_file;
  }

  const int planes = geometry.Planes();
  const bool plot = !options.plot.empty();
  std::vector<PlotSeries> series;
  if (plot) {
    const char* const names[] = {"Y", "U", "V"};
    for (int p = 0; p < planes; ++p) series.push_back({names[p], {}, 0, false});
    if (options.ssim) series.push_back({"SSIM Y", {}, 0, true});
  }

  SequenceFigures sequence(geometry);
  auto last_progress = std::chrono::steady_clock::now();
  bool progress_shown = false;
  for (;;) {
    const std::uint64_t done = sequence.Frames();
    FrameOutcome outcome = pipeline->Next();
    for (int i = 0; i < 2; ++i) {
      if (outcome.read_errors[i]) {
        if (progress_shown) err << "\n";
        return fail(LoadFailureOf(sequences[i].path, outcome.read_errors[i]));
      }
    }
    const bool* has = outcome.has;
    if (!has[0] || !has[1]) {
      const bool asked_more = options.frames != 0 && done < options.frames;
      if (has[0] != has[1] || asked_more) {
        const Sequence& short_one = !has[0] ? sequences[0] : sequences[1];
        const std::string why = asked_more
                                    ? "--frames asks for " + std::to_string(options.frames)
                                    : "the other sequence has frame " + std::to_string(done + 1);
        if (progress_shown) err << "\n";
        return fail({kExitLoadFailed,
                     short_one.path + ": ends after " + std::to_string(done) + " frames; " + why});
      }
      break;
    }
    if (outcome.measure_error) {
      try {
        std::rethrow_exception(outcome.measure_error);
      } catch (const std::bad_alloc&) {
        return fail(OutOfMemory());
      }
    }
    const bool more = options.frames == 0 || done + 1 < options.frames;
    FrameFigures frame = outcome.figures;
    frame.number = done + 1;
    sequence.Add(frame);
    if (frames_out != nullptr) {
      *frames_out << FrameLine(sequence, frame, planes, options.ssim) << "\n";
    }
    if (plot) {
      for (int p = 0; p < planes; ++p) {
        series[std::size_t(p)].values.push_back(float(sequence.FramePsnr(frame, p)));
      }
      if (options.ssim) series.back().values.push_back(float(frame.ssim_y.value_or(0)));
    }
    if (progress && frame.number >= kLongSequence) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_progress > std::chrono::milliseconds(500)) {
        err << "\rframe " << frame.number << std::flush;
        progress_shown = true;
        last_progress = now;
      }
    }
    if (!more) break;
  }
  if (progress_shown) err << "\r" << std::string(24, ' ') << "\r" << std::flush;
  if (frames_file.is_open()) {
    frames_file.flush();
    if (!frames_file) return fail({kExitWriteFailed, options.frames_out + ": cannot write"});
  }

  const std::uint64_t frames = sequence.Frames();
  const SequenceFigures::SsimSummary ssim = sequence.Ssim();
  if (plot) {
    for (int p = 0; p < planes; ++p) {
      series[std::size_t(p)].average = double(sequence.Plane(p).mean_psnr);
    }
    if (options.ssim) series.back().average = ssim.mean.value_or(0);
    std::ofstream svg(options.plot, std::ios::binary | std::ios::trunc);
    svg << SvgPlot(series, std::size_t(frames));
    svg.flush();
    if (!svg) return fail({kExitWriteFailed, options.plot + ": cannot write"});
  }

  if (options.json) {
    JsonObject object;
    object.AddNumber("frames", frames)
        .AddNumber("width", geometry.width)
        .AddNumber("height", geometry.height)
        .AddString("pixel_format", geometry.Name());
    for (int p = 0; p < 4; ++p) {
      if (p == 1 && planes == 1) p = 3;
      if (frames == 0) {
        object.Add(kPlaneNames[p], "null");
        continue;
      }
      const SequenceFigures::Summary s = sequence.Plane(p);
      object.Add(kPlaneNames[p], JsonObject()
                                     .Add("psnr_mean", JsonNumber(s.mean_psnr))
                                     .Add("psnr_of_mean_mse", JsonNumber(s.psnr_of_mean_mse))
                                     .Add("psnr_min", JsonNumber(s.min_psnr))
                                     .AddNumber("worst_frame", s.worst_frame)
                                     .Text());
    }
    if (options.ssim) {
      object.Add("ssim_y", ssim.mean ? JsonObject()
                                           .Add("mean", JsonNumber(*ssim.mean))
                                           .Add("min", JsonNumber(ssim.min))
                                           .AddNumber("worst_frame", ssim.worst_frame)
                                           .Text()
                                     : std::string("null"));
    }
    out << object.Text() << "\n";
  } else {
    std::string line = std::to_string(frames) + " frames";
    if (frames != 0) {
      line += ", mean PSNR";
      const char* const names[] = {" Y ", " U ", " V ", " YUV "};
      for (int p = 0; p < 4; ++p) {
        if (p == 1 && planes == 1) p = 3;
        line += names[p] + FormatPsnr(sequence.Plane(p).mean_psnr, separator);
      }
      if (options.ssim) line += ", mean SSIM Y " + FormatSsim(ssim.mean, separator);
    }
    out << line << "\n";
  }
  return kExitMeasured;
}
