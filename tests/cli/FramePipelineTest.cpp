// Frames read and measured several at once on a pool of threads, held to reading them one after
// the other: the pipeline's outcomes, frame by frame and error by error, against a plain loop
// that reads both sequences in turn, whichever of them are read as they come, on any number of
// threads; how far a stream is read; how many frames are held.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "StreamOnlyInput.h"
#include "Y4mWriter.h"
#include "cli/video/FramePipeline.h"
#include "cli/video/FrameSource.h"
#include "cli/video/VideoFigures.h"
#include "picture/PictureError.h"

using namespace stream_only_input;
using namespace y4m_writer;

namespace {

// One frame's outcome as a line to compare: whether each sequence had it, why it failed, and
// its figures.
std::string Describe(const FrameOutcome& o) {
  std::string text;
  for (int s = 0; s < 2; ++s) {
    text += o.has[s] ? "has " : "no ";
    if (o.read_errors[s]) {
      try {
        std::rethrow_exception(o.read_errors[s]);
      } catch (const PictureError& error) {
        text += std::string("(") + error.what() + ") ";
      }
    }
  }
  if (o.has[0] && o.has[1]) {
    std::ostringstream figures;
    for (const std::uint64_t sse : o.figures.sse) figures << sse << " ";
    if (o.figures.ssim_y) {
      figures << std::hexfloat << *o.figures.ssim_y;  // every bit
    } else {
      figures << "-";
    }
    text += figures.str();
  }
  return text;
}

// Whether the run goes on after this outcome, as RunVideo decides.
bool GoesOn(const FrameOutcome& o) {
  return o.has[0] && o.has[1] && !o.read_errors[0] && !o.read_errors[1] && !o.measure_error;
}

// The frames' outcomes reading both sequences in turn, a frame of each, and measuring each pair
// whole: the command line's loop before frames were read ahead.
std::vector<std::string> PlainLoop(const Bytes streams[2], bool ssim, std::uint64_t frames) {
  std::unique_ptr<FrameSource> sources[2] = {Open(streams[0], false), Open(streams[1], false)};
  const std::uint64_t bytes = sources[0]->Geometry().FrameBytes();
  std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(bytes),
                                          std::vector<std::uint8_t>(bytes)};
  std::vector<std::string> lines;
  for (std::uint64_t f = 0; frames == 0 || f < frames; ++f) {
    FrameOutcome o;
    for (int s = 0; s < 2; ++s) {
      try {
        o.has[s] = sources[s]->ReadFrame(buffers[s].data());
      } catch (...) {
        o.read_errors[s] = std::current_exception();
      }
    }
    if (GoesOn(o)) {
      o.figures = MeasureFrame(sources[0]->Geometry(), buffers[0].data(), buffers[1].data(), ssim);
    }
    lines.push_back(Describe(o));
    if (!GoesOn(o)) break;
  }
  return lines;
}

std::vector<std::string> Pipelined(const Bytes streams[2], const bool at_offsets[2], bool ssim,
                                   std::uint64_t frames, unsigned threads,
                                   std::uint64_t least_read_part) {
  std::unique_ptr<FrameSource> sources[2] = {Open(streams[0], at_offsets[0]),
                                             Open(streams[1], at_offsets[1])};
  FrameSource* const pointers[2] = {sources[0].get(), sources[1].get()};
  const std::uint64_t bytes[2] = {sources[0]->Geometry().FrameBytes(),
                                  sources[1]->Geometry().FrameBytes()};
  PipelineSettings settings;
  settings.ssim = ssim;
  settings.frames = frames;
  settings.threads = threads;
  settings.least_read_part = least_read_part;
  FramePipeline pipeline(pointers, bytes, settings);
  EXPECT_EQ(pipeline.Threads(), threads);
  std::vector<std::string> lines;
  for (std::uint64_t f = 0; frames == 0 || f < frames; ++f) {
    const FrameOutcome o = pipeline.Next();
    lines.push_back(Describe(o));
    if (!GoesOn(o)) break;
  }
  return lines;
}

// 48 x 150 frames: the SSIM's 140 rows of windows make up to three shares.
const VideoGeometry kTall{48, 150, ChromaLayout::Yuv420, 8};
const VideoGeometry kTenBits{16, 12, ChromaLayout::Grey, 10};
const FramePairs kTallFrames = RandomFrames(kTall, 24, 1);
const FramePairs kTenBitFrames = RandomFrames(kTenBits, 24, 2);

std::vector<Bytes> WithHotSample(std::vector<Bytes> frames, std::size_t index, int value) {
  frames[index][6] = std::uint8_t(value);
  frames[index][7] = std::uint8_t(value >> 8);
  return frames;
}
std::vector<Bytes> FirstOf(const std::vector<Bytes>& frames, std::size_t count) {
  return std::vector<Bytes>(frames.begin(), frames.begin() + std::ptrdiff_t(count));
}

struct PipelineCase {
  const char* name;
  Bytes reference;
  Bytes distorted;
  std::uint64_t frames = 0;  // --frames
};
void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

const char* const kTallHeader = "W48 H150 F25:1 C420jpeg";
const char* const kTenBitHeader = "W16 H12 Cmono10";
// Where frame `index`'s samples start in a stream of that header and frames of `geometry`.
std::size_t SamplesAt(const char* header, const VideoGeometry& geometry, std::size_t index) {
  return Y4m(header, {}).size() + index * (6 + geometry.FrameBytes()) + 6;
}

const PipelineCase kPipelineCases[] = {
    {"WholeSequences", Y4m(kTallHeader, kTallFrames.reference),
     Y4m(kTallHeader, kTallFrames.distorted)},
    {"RawFramesAgainstYuv4mpeg", Concat(RandomFrames(kRaw420, 30, 3).reference),
     Y4m("W8 H4", RandomFrames(kRaw420, 30, 3).distorted)},
    {"FrameLinesWithParametersFromTheSeventhOn", Y4m(kTallHeader, kTallFrames.reference),
     Y4mWithLines(kTallHeader, kTallFrames.distorted,
                  [](std::size_t i) { return i >= 6 ? "FRAME Ip XMARK=1" : "FRAME"; })},
    {"OneFrameLineWithParameters",
     Y4mWithLines(kTallHeader, kTallFrames.reference, SeventhFrameLine("FRAME Ib")),
     Y4m(kTallHeader, kTallFrames.distorted)},
    {"ParametersOnBothSidesAtOtherFrames",
     Y4mWithLines(kTallHeader, kTallFrames.reference,
                  [](std::size_t i) { return i % 4 == 3 ? "FRAME Ib" : "FRAME"; }),
     Y4mWithLines(kTallHeader, kTallFrames.distorted, SeventhFrameLine("FRAME Xx"))},
    {"AnUnknownParameterInTheSeventhFrameLine", Y4m(kTallHeader, kTallFrames.reference),
     Y4mWithLines(kTallHeader, kTallFrames.distorted, SeventhFrameLine("FRAME Q9"))},
    {"ParametersThenAnUnknownOneLater", Y4m(kTallHeader, kTallFrames.reference),
     Y4mWithLines(kTallHeader, kTallFrames.distorted,
                  [](std::size_t i) {
                    return i == 6 ? "FRAME Ib" : i == 9 ? "FRAME Z" : "FRAME";
                  })},
    {"CutInTheSeventhFrame", Y4m(kTallHeader, kTallFrames.reference),
     Cut(Y4m(kTallHeader, kTallFrames.distorted), SamplesAt(kTallHeader, kTall, 6) + 5000)},
    {"ASampleAboveThePeakInTheSeventhFrameAndLater",
     Y4m(kTenBitHeader, WithHotSample(WithHotSample(kTenBitFrames.reference, 6, 1024), 15, 4000)),
     Y4m(kTenBitHeader, WithHotSample(kTenBitFrames.distorted, 11, 2000))},
    {"ASampleAboveThePeakOnBothSidesOfTheSeventhFrame",
     Y4m(kTenBitHeader, WithHotSample(kTenBitFrames.reference, 6, 1500)),
     Y4m(kTenBitHeader, WithHotSample(kTenBitFrames.distorted, 6, 1024))},
    {"ASampleAboveThePeakAfterTheDistortedIsCut",
     Y4m(kTenBitHeader, WithHotSample(kTenBitFrames.reference, 9, 1500)),
     Cut(Y4m(kTenBitHeader, kTenBitFrames.distorted), SamplesAt(kTenBitHeader, kTenBits, 6) + 100)},
    {"TheDistortedEndsAfterSixFrames", Y4m(kTallHeader, kTallFrames.reference),
     Y4m(kTallHeader, FirstOf(kTallFrames.distorted, 6))},
    {"TheReferenceEndsAfterSixFrames", Y4m(kTallHeader, FirstOf(kTallFrames.reference, 6)),
     Y4m(kTallHeader, kTallFrames.distorted)},
    {"NoFrameOnOneSide", Y4m(kTallHeader, {}), Y4m(kTallHeader, kTallFrames.distorted)},
    {"FramesStopBeforeTheBrokenOne", Y4m(kTallHeader, kTallFrames.reference),
     Y4mWithLines(kTallHeader, kTallFrames.distorted, SeventhFrameLine("FRAME Q9")), 6},
    {"FramesAskForMoreThanThereAre", Y4m(kTallHeader, FirstOf(kTallFrames.reference, 5)),
     Y4m(kTallHeader, FirstOf(kTallFrames.distorted, 5)), 9},
};

class Pipeline : public testing::TestWithParam<PipelineCase> {};

// On any number of threads, and whichever sequences are read as they come, the outcomes are
// the plain loop's, frame by frame: the same figures, the same frame failing with the same
// error, and nothing after it.
TEST_P(Pipeline, HandsBackWhatReadingInTurnGives) {
  const PipelineCase& c = GetParam();
  const Bytes streams[2] = {c.reference, c.distorted};
  for (const bool ssim : {false, true}) {
    const std::vector<std::string> expected = PlainLoop(streams, ssim, c.frames);
    for (const unsigned threads : {1u, 2u, 5u, 16u}) {
      for (const int as_they_come : {0, 1, 2, 3}) {  // bit 0: the reference, bit 1: the distorted
        const bool at_offsets[2] = {(as_they_come & 1) == 0, (as_they_come & 2) == 0};
        // Frames read whole, and in parts of 100 bytes (as many as there are threads).
        for (const std::uint64_t part : {PipelineSettings().least_read_part, std::uint64_t(100)}) {
          EXPECT_EQ(Pipelined(streams, at_offsets, ssim, c.frames, threads, part), expected)
              << "ssim " << ssim << ", threads " << threads << ", as they come " << as_they_come
              << ", parts of at least " << part;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FramePipeline, Pipeline, testing::ValuesIn(kPipelineCases),
                         [](const testing::TestParamInfo<PipelineCase>& info) {
                           return std::string(info.param.name);
                         });

const PipelineCase& CaseNamed(const std::string& name) {
  for (const PipelineCase& c : kPipelineCases) {
    if (c.name == name) return c;
  }
  throw std::logic_error("no case " + name);
}

// A sequence read as it comes (a pipe from a live source) is read up to the end of the first
// frame that fails on either side, as ever, and no further: the frame after it might never come.
TEST(FramePipeline, ReadsAStreamNoFurtherThanTheFrameThatFails) {
  const Bytes reference = Y4m(kTallHeader, kTallFrames.reference);
  const std::size_t through_seventh = SamplesAt(kTallHeader, kTall, 6) + kTall.FrameBytes();
  for (const PipelineCase* c :
       {&CaseNamed("AnUnknownParameterInTheSeventhFrameLine"), &CaseNamed("CutInTheSeventhFrame"),
        &CaseNamed("TheDistortedEndsAfterSixFrames")}) {
    for (const bool distorted_at_offsets : {false, true}) {
      std::size_t taken = 0;
      {
        std::unique_ptr<FrameSource> a = OpenY4m(std::make_unique<StreamOnly>(reference, &taken));
        std::unique_ptr<FrameSource> b = Open(c->distorted, distorted_at_offsets);
        FrameSource* const sources[2] = {a.get(), b.get()};
        const std::uint64_t bytes[2] = {kTall.FrameBytes(), kTall.FrameBytes()};
        PipelineSettings settings;
        settings.threads = 16;
        settings.least_read_part = 100;
        FramePipeline pipeline(sources, bytes, settings);
        while (GoesOn(pipeline.Next())) {
        }
      }  // every thread has ended
      EXPECT_EQ(taken, through_seventh) << c->name << ", at offsets " << distorted_at_offsets;
    }
  }
}

// The number of frames in flight follows from their size: many small ones, and at least two
// of the largest, whose memory is then what one read while another is measured always needed.
TEST(FramePipeline, HoldsFewerFramesTheLargerTheyAre) {
  struct Size {
    const char* header;
    std::size_t least, most;
  };
  for (const Size& size :
       {Size{"W64 H48", 18, 18}, Size{"W1920 H1080", 2, 8}, Size{"W7680 H4320 C444p16", 2, 2}}) {
    const Bytes stream = Y4m(size.header, {});
    const std::unique_ptr<FrameSource> a = Open(stream, true), b = Open(stream, true);
    FrameSource* const sources[2] = {a.get(), b.get()};
    const std::uint64_t frame = a->Geometry().FrameBytes();
    const std::uint64_t bytes[2] = {frame, frame};
    PipelineSettings settings;
    settings.threads = 16;
    const FramePipeline pipeline(sources, bytes, settings);
    EXPECT_GE(pipeline.Slots(), size.least) << size.header;
    EXPECT_LE(pipeline.Slots(), size.most) << size.header;
    EXPECT_LE(pipeline.Slots() * 2 * frame, std::max<std::uint64_t>(48 << 20, 4 * frame))
        << size.header;
  }
}

}  // namespace
