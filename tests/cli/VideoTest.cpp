// Video sequences compared frame by frame: hand-worked frames, a generated sequence checked
// against an evaluation written here, every kind of broken input, and the outputs (the
// frames' lines, the plot, standard input).
#include <gtest/gtest.h>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "Y4mWriter.h"
#include "cli/CliRun.h"
#include "cli/video/FrameSource.h"
#include "testutils/ByteWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;
using namespace y4m_writer;

namespace {

std::string Field(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\": ";
  const std::size_t at = json.find(head);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + head.size();
  return json.substr(start, json.find_first_of(",}", start) - start);
}

long double Number(const std::string& json, const std::string& key) {
  return std::strtold(Field(json, key).c_str(), nullptr);
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunWith(CliOptions options) {
  std::ostringstream out, err;
  const int code = RunCli(options, out, err, ".");
  return {code, out.str(), err.str()};
}

CliOptions Options(const std::string& reference, const std::string& distorted) {
  CliOptions options;
  options.reference = reference;
  options.distorted = distorted;
  return options;
}

// 4 x 2 frames in 4:2:0: Y has 8 samples, U and V 2 each (2 x 1).
//   frame 1: equal everywhere: every PSNR is 100.
//   frame 2: every Y sample one level up (SSE 8: 10 log10(65025 x 8 / 8) = 48.1308036086791),
//            U equal (100), V one sample two up (SSE 4: 10 log10(65025 x 2 / 4) =
//            45.1205036520393); pooled, SSE 12 over 12 samples: 48.1308036086791.
//   frame 3: one Y sample from 0 to 255 (10 log10(65025 x 8 / 65025) = 9.03089986991944),
//            U and V one level apart at one sample (SSE 1: capped at 100); pooled, SSE 65027
//            over 12: 10 log10(65025 x 12 / 65027) = 10.7916788848351.
TEST(Video, HandWorkedFramesOf420) {
  TempDir dir;
  const Bytes base = {10, 20, 30, 40, 50, 60, 70, 0, 100, 110, 120, 130};
  Bytes second = base, third = base;
  for (int i = 0; i < 8; ++i) second[std::size_t(i)] += 1;
  second[10] += 2;
  third[7] = 255;
  third[8] += 1;
  third[11] -= 1;
  WriteBytes(dir.File("a.y4m"), Y4m("W4 H2 F25:1 Ip C420jpeg", {base, base, base}));
  WriteBytes(dir.File("b.y4m"), Y4m("W4 H2 F25:1 Ip C420mpeg2 XYSCSS=420", {base, second, third}));
  CliOptions options = Options(dir.File("a.y4m"), dir.File("b.y4m"));
  options.frames_out = dir.File("frames.jsonl");
  options.json = true;
  const Outcome run = RunWith(options);
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  std::ifstream lines(dir.File("frames.jsonl"));
  std::vector<std::string> frames;
  for (std::string line; std::getline(lines, line);) frames.push_back(line);
  ASSERT_EQ(frames.size(), 3u);
  const long double expected[3][4] = {
      {100, 100, 100, 100},
      {48.1308036086791L, 100, 45.1205036520393L, 48.1308036086791L},
      {9.03089986991944L, 100, 100, 10.7916788848351L}};
  const char* const keys[] = {"psnr_y", "psnr_u", "psnr_v", "psnr_yuv"};
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(Field(frames[f], "frame"), std::to_string(f + 1));
    for (std::size_t p = 0; p < 4; ++p) {
      EXPECT_NEAR(Number(frames[f], keys[p]), expected[f][p], 1e-12L) << frames[f];
    }
  }
  EXPECT_EQ(Field(frames[2], "sse_y"), "65025");
  // The sequence: Y's mean of the frames' PSNRs, the PSNR of its mean squared difference
  // (SSE 65033 over 24 samples: 10 log10(65025 x 24 / 65033) = 13.8015781392001) and the
  // worst frame.
  EXPECT_EQ(Field(run.out, "frames"), "3");
  EXPECT_NEAR(Number(run.out, "psnr_mean"), (100 + 48.1308036086791L + 9.03089986991944L) / 3,
              1e-12L);
  EXPECT_NEAR(Number(run.out, "psnr_of_mean_mse"), 13.8015781392001L, 1e-12L);
  EXPECT_NEAR(Number(run.out, "psnr_min"), 9.03089986991944L, 1e-12L);
  EXPECT_EQ(Field(run.out, "worst_frame"), "3");
  EXPECT_EQ(Field(run.out, "pixel_format"), "\"yuv420p\"");
}

// 10-bit samples have a peak of 1023: a sample from 0 to 1023 at one of 8 gives 10 log10(8),
// and grey frames have only Y.
TEST(Video, TenBitGreyUsesItsOwnPeak) {
  TempDir dir;
  const std::vector<int> base = {0, 100, 200, 300, 400, 500, 600, 700};
  std::vector<int> changed = base;
  changed[0] = 1023;
  WriteBytes(dir.File("a.y4m"), Y4m("W4 H2 Cmono10", {Words(base)}));
  WriteBytes(dir.File("b.y4m"), Y4m("W4 H2 Cmono10", {Words(changed)}));
  CliOptions options = Options(dir.File("a.y4m"), dir.File("b.y4m"));
  options.json = true;
  const Outcome run = RunWith(options);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NEAR(Number(run.out, "psnr_mean"), 9.03089986991944L, 1e-12L);
  EXPECT_EQ(run.out.find("\"u\""), std::string::npos) << run.out;
  // The same frames as raw gray10le.
  WriteBytes(dir.File("a.yuv"), Words(base));
  WriteBytes(dir.File("b.yuv"), Words(changed));
  options = Options(dir.File("a.yuv"), dir.File("b.y4m"));
  options.video_width = 4;
  options.video_height = 2;
  options.pixel_format = "gray10le";
  options.json = true;
  const Outcome raw = RunWith(options);
  ASSERT_EQ(raw.code, 0) << raw.out;
  EXPECT_EQ(Field(raw.out, "psnr_mean"), Field(run.out, "psnr_mean"));
}

// A generated 4:2:2 sequence of 40 x 24 frames with known differences, against an evaluation
// of the definitions written here (double sums of squares, the logarithm in long double), and
// SSIM of Y present on every frame.
TEST(Video, GeneratedSequenceAgreesWithAPlainEvaluation) {
  TempDir dir;
  const int w = 40, h = 24, frames = 12;
  const std::size_t y_size = w * h, c_size = (w / 2) * h;
  std::mt19937 random(3);
  std::vector<Bytes> a, b;
  std::vector<long double> expected_y, expected_pooled;
  for (int f = 0; f < frames; ++f) {
    Bytes fa(y_size + 2 * c_size), fb;
    for (auto& s : fa) s = std::uint8_t(random());
    fb = fa;
    // Frame f: f samples of Y f + 1 levels off (wrapping within a byte stays exact: the
    // difference is recomputed below), and every U sample one level off at odd frames.
    for (int k = 0; k < f; ++k) fb[std::size_t(k * 37) % y_size] ^= std::uint8_t(f + 1);
    if (f % 2 == 1) {
      for (std::size_t i = y_size; i < y_size + c_size; ++i) fb[i] = std::uint8_t(fb[i] ^ 1);
    }
    double sse_y = 0, sse_all = 0;
    for (std::size_t i = 0; i < fa.size(); ++i) {
      const double d = double(fa[i]) - double(fb[i]);
      if (i < y_size) sse_y += d * d;
      sse_all += d * d;
    }
    const auto psnr = [](double sse, double n) {
      return sse <= 1 ? 100.0L : 10.0L * std::log10(65025.0L * n / sse);
    };
    expected_y.push_back(psnr(sse_y, double(y_size)));
    expected_pooled.push_back(psnr(sse_all, double(fa.size())));
    a.push_back(fa);
    b.push_back(fb);
  }
  WriteBytes(dir.File("a.y4m"), Y4m("W40 H24 C422", a));
  WriteBytes(dir.File("b.y4m"), Y4m("W40 H24 C422", b));
  CliOptions options = Options(dir.File("a.y4m"), dir.File("b.y4m"));
  options.frames_out = dir.File("frames.jsonl");
  options.ssim = true;
  const Outcome run = RunWith(options);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 10), "12 frames,");
  std::ifstream lines(dir.File("frames.jsonl"));
  int f = 0;
  for (std::string line; std::getline(lines, line); ++f) {
    EXPECT_NEAR(Number(line, "psnr_y"), expected_y[std::size_t(f)], 1e-12L) << line;
    EXPECT_NEAR(Number(line, "psnr_yuv"), expected_pooled[std::size_t(f)], 1e-12L) << line;
    const double ssim = double(Number(line, "ssim_y"));
    EXPECT_TRUE(f == 0 ? ssim == 1.0 : ssim < 1.0 && ssim > 0.9) << line;
  }
  EXPECT_EQ(f, frames);
}

struct BadInput {
  const char* name;
  Bytes reference;
  Bytes distorted;
  int code;
  const char* message;  // part of the message
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreRefusedWithTheFrame) {
  const BadInput& c = GetParam();
  TempDir dir;
  WriteBytes(dir.File("a"), c.reference);
  WriteBytes(dir.File("b"), c.distorted);
  CliOptions options = Options(dir.File("a"), dir.File("b"));
  options.frames_out = dir.File("frames.jsonl");
  const Outcome run = RunWith(options);
  EXPECT_EQ(run.code, c.code) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

const Bytes kFrame(12, 77);  // one 4 x 2 frame of 4:2:0

INSTANTIATE_TEST_SUITE_P(
    Video, BadInputs,
    testing::Values(
        BadInput{"TruncatedLastFrame", Y4m("W4 H2", {kFrame, kFrame}),
                 [] {
                   Bytes b = Y4m("W4 H2", {kFrame, kFrame});
                   b.pop_back();
                   return b;
                 }(),
                 3, "b: frame 2 is cut short: 11 of 12 bytes"},
        BadInput{"HeaderLiesAboutTheSize", Y4m("W4 H2", {kFrame}), Y4m("W8 H2", {kFrame}), 3,
                 "b: frame 1 is cut short: 18 of 24 bytes"},
        // 2 x 4 in 4:2:0 takes 12 bytes too: a frame of another shape, read whole.
        BadInput{"FramesOfAnotherShape", Y4m("W4 H2", {kFrame}), Y4m("W2 H4", {kFrame}), 1,
                 "is 4x2 yuv420p, "},
        BadInput{"HeaderClaimsMoreThanTheFile", Y4m("W4000 H2000", {kFrame}),
                 Y4m("W4000 H2000", {kFrame}), 3, "a: frame 1 is cut short: 18 of 12000000"},
        BadInput{"UnknownFrameParameter", Y4m("W4 H2", {kFrame, kFrame}),
                 Y4m("W4 H2", {kFrame, kFrame}, "FRAME Q9"), 3,
                 "b: frame 1: unknown FRAME parameter Q9"},
        BadInput{"NotAFrameHeader", Y4m("W4 H2", {kFrame}), Y4m("W4 H2", {kFrame}, "FRAMES"), 3,
                 "b: frame 1: no FRAME header"},
        BadInput{"SequenceEndsEarly", Y4m("W4 H2", {kFrame, kFrame, kFrame}),
                 Y4m("W4 H2", {kFrame, kFrame}), 3,
                 "b: ends after 2 frames; the other sequence has frame 3"},
        BadInput{"ReferenceEndsEarly", Y4m("W4 H2", {kFrame}), Y4m("W4 H2", {kFrame, kFrame}), 3,
                 "a: ends after 1 frames"},
        BadInput{"UnknownColourSpace", Y4m("W4 H2 C411", {kFrame}), Y4m("W4 H2", {kFrame}), 3,
                 "a: YUV4MPEG2 header: colour space 411 is not read"},
        BadInput{"NoHeight", Y4m("W4", {kFrame}), Y4m("W4 H2", {kFrame}), 3, "no W or no H"},
        BadInput{"SideBeyondTheLimit", Y4m("W70000 H2", {kFrame}), Y4m("W4 H2", {kFrame}), 3,
                 "a: Picture too large: sides of at most 65535 pixels"},
        BadInput{"SampleAboveTenBits", Y4m("W4 H2 Cmono10", {Words({0, 0, 0, 1024, 0, 0, 0, 0})}),
                 Y4m("W4 H2 Cmono10", {Words({0, 0, 0, 0, 0, 0, 0, 0})}), 3,
                 "a: frame 1: a sample of 1024 is above 1023"},
        BadInput{"HeaderWithoutItsLineEnd", Y4m("W4 H2", {kFrame}),
                 Bytes{'Y', 'U', 'V', '4', 'M', 'P', 'E', 'G', '2', ' ', 'W', '4'}, 3,
                 "b: YUV4MPEG2 header is cut short"},
        BadInput{"StillPictureAgainstVideo", Y4m("W4 H2", {kFrame}), Bytes{'P', '5'}, 3,
                 "b: not a YUV4MPEG2 stream"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// The frames before a broken one are reported, each whole; the sequence's figures are not.
TEST(Video, FramesBeforeABrokenOneAreReportedAndNoSummary) {
  TempDir dir;
  Bytes cut = Y4m("W4 H2", {kFrame, kFrame, kFrame});
  cut.resize(cut.size() - 5);
  WriteBytes(dir.File("a.y4m"), Y4m("W4 H2", {kFrame, kFrame, kFrame}));
  WriteBytes(dir.File("b.y4m"), cut);
  CliOptions options = Options(dir.File("a.y4m"), dir.File("b.y4m"));
  options.frames_out = "-";
  options.json = true;
  const Outcome run = RunWith(options);
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.out.find("{\"frame\": 2,"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("{\"frame\": 3,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"error\": \"" + dir.File("b.y4m") + ": frame 3 is cut short"),
            std::string::npos)
      << run.out;
  // --frames 2 stops before it.
  options.frames = 2;
  const Outcome first_two = RunWith(options);
  EXPECT_EQ(first_two.code, 0) << first_two.out;
  EXPECT_NE(first_two.out.find("\"frames\": 2,"), std::string::npos) << first_two.out;
  // and --frames 4 asks for more than either has.
  options.frames = 4;
  options.distorted = options.reference;
  const Outcome too_many = RunWith(options);
  EXPECT_EQ(too_many.code, 3);
  EXPECT_NE(too_many.out.find("ends after 3 frames; --frames asks for 4"), std::string::npos);
}

// The plot is well-formed XML with one polyline a series and a point in it for every frame.
TEST(Video, PlotHoldsAPointPerFrame) {
  TempDir dir;
  std::vector<Bytes> a, b;
  for (int f = 0; f < 17; ++f) {
    Bytes frame(16 * 12 + 2 * 8 * 6);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint8_t(i * 7 + f);
    a.push_back(frame);
    frame[std::size_t(f)] ^= 0x40;
    b.push_back(frame);
  }
  WriteBytes(dir.File("a.y4m"), Y4m("W16 H12", a));
  WriteBytes(dir.File("b.y4m"), Y4m("W16 H12", b));
  CliOptions options = Options(dir.File("a.y4m"), dir.File("b.y4m"));
  options.plot = dir.File("plot.svg");
  options.ssim = true;
  ASSERT_EQ(RunWith(options).code, 0);
  std::ifstream file(dir.File("plot.svg"));
  const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  QXmlStreamReader xml(QString::fromStdString(svg));
  std::vector<std::string> names;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QStringLiteral("polyline")) {
      names.push_back(xml.attributes().value("data-name").toString().toStdString());
      const QStringList points =
          xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts);
      EXPECT_EQ(points.size(), 17) << names.back();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(names, (std::vector<std::string>{"Y", "U", "V", "SSIM Y"}));
}

// A pipe on standard input, as `ffmpeg ... -f yuv4mpegpipe - | zento-psnr - b.y4m` gives it.
TEST(Video, ReadsStandardInput) {
  TempDir dir;
  const Bytes a = Y4m("W4 H2", {kFrame, kFrame});
  Bytes other = kFrame;
  other[0] = 78;
  WriteBytes(dir.File("b.y4m"), Y4m("W4 H2", {kFrame, other}));
  ProgramSettings settings = WithArgs({"--json", "-", dir.File("b.y4m")});
  settings.stdin_text.assign(a.begin(), a.end());
  const ProgramRun run = RunProgram(ZT_PSNR_EXE, settings);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\"frames\": 2,"), std::string::npos) << run.out;
  // Raw frames on standard input.
  ProgramSettings raw = WithArgs({"--video-size", "4x2", dir.File("b.y4m"), "-"});
  const Bytes frames = Concat({kFrame, other});
  raw.stdin_text.assign(frames.begin(), frames.end());
  const ProgramRun raw_run = RunProgram(ZT_PSNR_EXE, raw);
  EXPECT_EQ(raw_run.exit_code, 0) << raw_run.err;
  EXPECT_EQ(raw_run.out, "2 frames, mean PSNR Y 100.0 U 100.0 V 100.0 YUV 100.0\n");
}

// Raw frames are known as raw unless they start with the whole YUV4MPEG2 magic: a first sample
// of 89 ('Y') is a sample.
TEST(Video, RawFramesMayStartWithY) {
  TempDir dir;
  Bytes frame = kFrame;
  frame[0] = 'Y';
  frame[1] = 'U';
  WriteBytes(dir.File("a.yuv"), Concat({frame, frame}));
  WriteBytes(dir.File("b.yuv"), Concat({frame, kFrame}));
  CliOptions options = Options(dir.File("a.yuv"), dir.File("b.yuv"));
  options.video_width = 4;
  options.video_height = 2;
  const Outcome run = RunWith(options);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 9), "2 frames,") << run.out;
}

// Sequences for the runs that read frames ahead: 30 frames of 64 x 48 in 4:2:0 (4608 bytes a
// frame), and of 16 x 12 grey at 10 bits (384).
const VideoGeometry kAhead{64, 48, ChromaLayout::Yuv420, 8};
const VideoGeometry kAheadTenBits{16, 12, ChromaLayout::Grey, 10};
const FramePairs kAheadFrames = RandomFrames(kAhead, 30, 7);
const FramePairs kAheadTenBitFrames = RandomFrames(kAheadTenBits, 30, 8);
const char* const kAheadHeader = "W64 H48 F25:1 C420jpeg";
const char* const kAheadTenBitHeader = "W16 H12 Cmono10";

// Frame `index` (from 0) with one sample of `value`.
std::vector<Bytes> WithSample(std::vector<Bytes> frames, std::size_t index, int value) {
  frames[index][10] = std::uint8_t(value);
  frames[index][11] = std::uint8_t(value >> 8);
  return frames;
}
// A stream cut `into` bytes into the samples of frame `index` (from 0).
Bytes CutInFrame(const char* header, const std::vector<Bytes>& frames, std::size_t index,
                 std::size_t into) {
  Bytes bytes = Y4m(header, frames);
  bytes.resize(Y4m(header, {}).size() + index * (6 + frames[0].size()) + 6 + into);
  return bytes;
}

struct AheadCase {
  const char* name;
  Bytes reference;
  Bytes distorted;
  std::uint64_t frames;  // --frames, or 0
  int code;
  std::size_t lines;  // frames' lines written
  int failing;        // the sequence the error names: 0, 1, or -1 for none
  const char* error;  // after its name
};
void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class FramesReadAhead : public testing::TestWithParam<AheadCase> {};

// Two files are read many frames ahead, a pipe one frame after the other: the runs write the
// same lines, byte for byte, and fail at the same frame with the same message (naming "-" for
// the pipe), with no line for that frame or any after it.
TEST_P(FramesReadAhead, WriteWhatReadingThroughAPipeWrites) {
  const AheadCase& c = GetParam();
  TempDir dir;
  const std::string paths[2] = {dir.File("a.y4m"), dir.File("b.y4m")};
  WriteBytes(paths[0], c.reference);
  WriteBytes(paths[1], c.distorted);
  std::vector<std::string> options = {"--json", "--ssim", "--frames-out", "-"};
  if (c.frames != 0) options.insert(options.end(), {"--frames", std::to_string(c.frames)});
  const auto run = [&](int piped) {
    std::vector<std::string> args = options;
    for (int i = 0; i < 2; ++i) args.push_back(i == piped ? "-" : paths[i]);
    ProgramSettings settings = WithArgs(args);
    if (piped >= 0) {
      const Bytes& bytes = piped == 0 ? c.reference : c.distorted;
      settings.stdin_text.assign(bytes.begin(), bytes.end());
    }
    return RunProgram(ZT_PSNR_EXE, settings);
  };
  const ProgramRun files = run(-1);
  EXPECT_EQ(files.exit_code, c.code) << files.out << files.err;
  EXPECT_EQ(files.err, "");
  std::vector<std::string> lines;
  std::istringstream out(files.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), c.lines + 1) << files.out;
  for (std::size_t f = 0; f < lines.size(); ++f) {
    const bool frame_line = lines[f].rfind("{\"frame\": " + std::to_string(f + 1) + ",", 0) == 0;
    EXPECT_EQ(frame_line, f < c.lines) << lines[f];
  }
  const std::string last = lines.back();
  if (c.failing >= 0) {
    EXPECT_EQ(last, "{\"error\": \"" + paths[c.failing] + ": " + c.error +
                        "\", \"code\": " + std::to_string(c.code) + "}");
  } else {
    EXPECT_EQ(Field(last, "frames"), std::to_string(c.lines)) << last;
  }
  for (const int piped : {0, 1}) {
    const ProgramRun through_pipe = run(piped);
    std::string expected = files.out;
    const std::string named = "\"" + paths[piped] + ": ";
    for (std::size_t at; (at = expected.find(named)) != std::string::npos;) {
      expected.replace(at, named.size(), "\"-: ");
    }
    EXPECT_EQ(through_pipe.exit_code, files.exit_code) << "piped " << piped;
    EXPECT_EQ(through_pipe.out, expected) << "piped " << piped;
    EXPECT_EQ(through_pipe.err, "") << "piped " << piped;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Video, FramesReadAhead,
    testing::Values(
        AheadCase{"WholeSequences", Y4m(kAheadHeader, kAheadFrames.reference),
                  Y4m(kAheadHeader, kAheadFrames.distorted), 0, 0, 30, -1, ""},
        AheadCase{"FrameLinesWithParametersFromTheSeventhOn",
                  Y4m(kAheadHeader, kAheadFrames.reference),
                  Y4mWithLines(kAheadHeader, kAheadFrames.distorted,
                               [](std::size_t i) { return i >= 6 ? "FRAME Ip Xz=1" : "FRAME"; }),
                  0, 0, 30, -1, ""},
        AheadCase{"AnUnknownParameterInTheSeventhFrameLine",
                  Y4m(kAheadHeader, kAheadFrames.reference),
                  Y4mWithLines(kAheadHeader, kAheadFrames.distorted, SeventhFrameLine("FRAME Q9")),
                  0, 3, 6, 1, "frame 7: unknown FRAME parameter Q9"},
        AheadCase{"CutInTheSeventhFrame", Y4m(kAheadHeader, kAheadFrames.reference),
                  CutInFrame(kAheadHeader, kAheadFrames.distorted, 6, 100), 0, 3, 6, 1,
                  "frame 7 is cut short: 100 of 4608 bytes"},
        AheadCase{"SamplesAboveThePeakInTheSeventhAndTwelfthFrames",
                  Y4m(kAheadTenBitHeader,
                      WithSample(WithSample(kAheadTenBitFrames.reference, 6, 1024), 11, 5000)),
                  Y4m(kAheadTenBitHeader, kAheadTenBitFrames.distorted), 0, 3, 6, 0,
                  "frame 7: a sample of 1024 is above 1023, the peak of 10 bits"},
        AheadCase{"TheDistortedBrokenBeforeTheReference",
                  CutInFrame(kAheadHeader, kAheadFrames.reference, 8, 10),
                  Y4mWithLines(kAheadHeader, kAheadFrames.distorted, SeventhFrameLine("FRAMES")), 0,
                  3, 6, 1, "frame 7: no FRAME header"},
        AheadCase{"BothBrokenInTheSameFrame",
                  CutInFrame(kAheadHeader, kAheadFrames.reference, 6, 4000),
                  Y4mWithLines(kAheadHeader, kAheadFrames.distorted, SeventhFrameLine("FRAME Q9")),
                  0, 3, 6, 0, "frame 7 is cut short: 4000 of 4608 bytes"},
        AheadCase{"TheDistortedEndsAfterSixFrames", Y4m(kAheadHeader, kAheadFrames.reference),
                  Y4m(kAheadHeader, std::vector<Bytes>(kAheadFrames.distorted.begin(),
                                                       kAheadFrames.distorted.begin() + 6)),
                  0, 3, 6, 1, "ends after 6 frames; the other sequence has frame 7"},
        AheadCase{"FramesStopBeforeTheBrokenOne", Y4m(kAheadHeader, kAheadFrames.reference),
                  CutInFrame(kAheadHeader, kAheadFrames.distorted, 6, 100), 6, 0, 6, -1, ""}),
    [](const testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

// Cluster jobs run under an address-space limit, where threads can't always be started: the
// frames are then measured on those that could be, or on the main thread alone, with the same
// lines. (Under AddressSanitizer the limit would stop the process itself.)
TEST(Video, MeasuresEveryFrameWhenThreadsCannotBeStarted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow";
#endif
  TempDir dir;
  WriteBytes(dir.File("a.y4m"), Y4m(kAheadHeader, kAheadFrames.reference));
  WriteBytes(dir.File("b.y4m"), CutInFrame(kAheadHeader, kAheadFrames.distorted, 24, 9));
  const std::vector<std::string> args = {"--json", "--ssim",          "--frames-out",
                                         "-",      dir.File("a.y4m"), dir.File("b.y4m")};
  const ProgramRun unlimited = RunProgram(ZT_PSNR_EXE, WithArgs(args));
  ASSERT_EQ(unlimited.exit_code, 3) << unlimited.err;
  ASSERT_NE(unlimited.out.find("b.y4m: frame 25 is cut short"), std::string::npos);
  struct Case {
    const char* name;
    const char* stack_kib;  // every thread's stack: a few fit in the limit, or none
  };
  for (const Case& c : {Case{"some threads", "200000"}, Case{"no thread", "4000000"}}) {
    std::vector<std::string> shell = {
        "-c", "ulimit -s $1 && ulimit -v 1000000 && shift && exec \"$0\" \"$@\"", ZT_PSNR_EXE,
        c.stack_kib};
    shell.insert(shell.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram("/bin/bash", WithArgs(shell));
    EXPECT_EQ(run.exit_code, 3) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.out, unlimited.out) << c.name;
  }
}

TEST(Video, OptionsOfVideoAreRefusedForPictures) {
  const CliParse pairs = ParseCliOptions({"--pairs", "list", "--frames", "3"});
  EXPECT_EQ(pairs.error, "--pairs measures pictures, not video");
  const CliParse format = ParseCliOptions({"--pixel-format", "yuv420p", "a", "b"});
  EXPECT_EQ(format.error, "--pixel-format goes with --video-size");
  const CliParse unknown =
      ParseCliOptions({"--video-size", "4x2", "--pixel-format", "nv12", "a", "b"});
  EXPECT_EQ(unknown.error, "unknown pixel format nv12");
  const CliParse size = ParseCliOptions({"--video-size", "4x0", "a", "b"});
  EXPECT_EQ(size.error, "--video-size needs WxH, each side from 1 to 65535");
  const CliParse stdin_twice = ParseCliOptions({"-", "-"});
  EXPECT_EQ(stdin_twice.error, "only one input can be standard input");
}

}  // namespace
