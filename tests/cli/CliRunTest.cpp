#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/CliRun.h"
#include "testutils/BmpWriter.h"
#include "testutils/MetafileWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

#include "picture/PictureError.h"

namespace {

// Greys k come out as luminance k - 1.
constexpr Colour Grey(unsigned k) { return MakeColour(k, k, k); }

TestPicture Gradient(int w, int h) {
  TestPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = MakeColour(x * 40, y * 60, (x + y) * 20);
  return p;
}

struct RunCase {
  const char* name;
  TestPicture reference;
  BmpLayout reference_layout;
  const char* reference_file;
  TestPicture distorted;
  BmpLayout distorted_layout;
  bool distorted_top_down;
  int exit_code;
  const char* out;  // with "," as the separator
  const char* err;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

TestPicture With(TestPicture p, int x, int y, Colour c) {
  p.at(x, y) = c;
  return p;
}

class RunCliCases : public testing::TestWithParam<RunCase> {};

TEST_P(RunCliCases, PrintsTheResultOrTheFailure) {
  const RunCase& c = GetParam();
  TempDir dir;
  const auto reference = dir.File(c.reference_file);
  const auto distorted = dir.File("distorted.bmp");
  WriteBytes(reference, EncodeBmp(c.reference, c.reference_layout));
  WriteBytes(distorted, EncodeBmp(c.distorted, c.distorted_layout, c.distorted_top_down));

  CliOptions options;
  options.reference = reference;
  options.distorted = distorted;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(options, out, err, ","), c.exit_code);
  EXPECT_EQ(out.str(), c.out);
  EXPECT_EQ(err.str(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, RunCliCases,
    testing::Values(RunCase{"Identical", Gradient(7, 5), BmpLayout::Rgb24, "ref.bmp",
                            Gradient(7, 5), BmpLayout::Rgb24, false, 0, "100,0\n", ""},
                    RunCase{"WhiteAgainstBlack", TestPicture(1, 1, Grey(255)), BmpLayout::Rgb24,
                            "ref.bmp", TestPicture(1, 1), BmpLayout::Rgb24, false, 0, "0,0\n", ""},
                    RunCase{"OneDarkGreyPixel", TestPicture(2, 1), BmpLayout::Rgb24, "ref.bmp",
                            With(TestPicture(2, 1), 1, 0, Grey(10)), BmpLayout::Rgb24, false, 0,
                            "32,1\n", ""},
                    RunCase{"LumaOneApartEverywhere", TestPicture(400, 300, Grey(101)),
                            BmpLayout::Rgb24, "ref.bmp", TestPicture(400, 300, Grey(102)),
                            BmpLayout::Palette8, false, 0, "48,1\n", ""},
                    RunCase{"SamePictureAtTwoBitDepths",
                            With(TestPicture(9, 3, Grey(255)), 4, 1, Grey(0)), BmpLayout::Palette1,
                            "ref.bmp", With(TestPicture(9, 3, Grey(255)), 4, 1, Grey(0)),
                            BmpLayout::Rgb24, false, 0, "100,0\n", ""},
                    RunCase{"TopDownRowsAgainstBottomUp", Gradient(6, 4), BmpLayout::Palette8,
                            "ref.bmp", Gradient(6, 4), BmpLayout::Rgb24, true, 0, "100,0\n", ""},
                    RunCase{"CapitalExtension", Gradient(3, 3), BmpLayout::Rgb24, "REF.BMP",
                            Gradient(3, 3), BmpLayout::Rgb24, false, 0, "100,0\n", ""},
                    RunCase{"DifferentHeights", TestPicture(4, 3), BmpLayout::Rgb24, "ref.bmp",
                            TestPicture(4, 2), BmpLayout::Rgb24, false, 1, "",
                            "Изображения должны быть одного размера\n"}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(RunCli, NamesThePictureThatCannotBeLoadedAndWhy) {
  TempDir dir;
  WriteBytes(dir.File("good.bmp"), EncodeBmp(TestPicture(2, 2), BmpLayout::Rgb24));
  WriteBytes(dir.File("broken.bmp"), {'B', 'M', 1, 2, 3});
  WriteBytes(dir.File("photo.png"), {1, 2, 3});
  std::filesystem::create_directory(dir.File("folder.bmp"));
  struct Case {
    std::string reference, distorted, err;
  };
  const std::string good = dir.File("good.bmp");
  const std::string missing = dir.File("missing.bmp");
  const std::string folder = dir.File("folder.bmp");
  for (const Case& c : {
           Case{good, dir.File("broken.bmp"),
                dir.File("broken.bmp") + ": Bitmap image is not valid\n"},
           Case{dir.File("photo.png"), good,
                dir.File("photo.png") +
                    ": Unknown picture format (not BMP, ICO, EMF, WMF, PNG, JPEG, TIFF, WebP or "
                    "netpbm)\n"},
           Case{missing, good, missing + ": Cannot open file: No such file or directory\n"},
           Case{good, folder, folder + ": Cannot open file: is a directory\n"},
           // Both broken: the reference is named.
           Case{missing, folder, missing + ": Cannot open file: No such file or directory\n"},
       }) {
    CliOptions options;
    options.reference = c.reference;
    options.distorted = c.distorted;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(options, out, err, "."), 3);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), c.err);
  }
}

// A metafile drawn in part is measured as drawn, and RunCli says what it lacks: a line on `err`
// for each such side, and under --json an "incomplete" field naming those sides only.
TEST(RunCli, TellsOfEachMetafileDrawnInPart) {
  TempDir dir;
  const std::string partial = dir.File("partial.emf"), white = dir.File("white.bmp");
  WriteBytes(partial, testing_metafile::PartlyDrawnEmf());
  WriteBytes(white, EncodeBmp(TestPicture(48, 48, MakeColour(255, 255, 255)), BmpLayout::Rgb24));
  const std::string said =
      ": drawn in part: 1 drawing operation skipped (work limit), 1 bitmap refused (memory)\n";
  const std::string side =
      "{\"operations_over_work_limit\": 1, \"bitmaps_refused\": 1, \"short_records_skipped\": "
      "0, \"cut_short\": false, \"text\": \"1 drawing operation skipped (work limit), 1 bitmap "
      "refused (memory)\"}";
  struct Case {
    std::string reference, distorted;
    bool json;
    std::string out_ends, err;
  };
  for (const Case& c : {
           Case{white, partial, false, "21.6\n", partial + said},
           Case{white, partial, true,
                "\"differing\": 16, \"incomplete\": {\"distorted\": " + side + "}}\n",
                partial + said},
           Case{partial, partial, true,
                "\"differing\": 0, \"incomplete\": {\"reference\": " + side +
                    ", \"distorted\": " + side + "}}\n",
                partial + said + partial + said},
           Case{white, white, true, "\"differing\": 0}\n", ""},
       }) {
    CliOptions options;
    options.reference = c.reference;
    options.distorted = c.distorted;
    options.json = c.json;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(options, out, err, "."), 0);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.out_ends.size())), c.out_ends);
    EXPECT_EQ(err.str(), c.err);
  }
}

// A loader that fails as told for the names it knows and loads the rest from their files.
CliServices FailingLoader(std::function<void(const std::string&)> fail) {
  CliServices services;
  services.streaming = false;  // bitmaps would otherwise not be loaded at all
  services.load = [fail](const std::string& path) {
    fail(path);
    return Picture::Load(path);
  };
  return services;
}

struct FailureCase {
  const char* name;
  bool reference_fails;
  bool distorted_fails;
  std::function<void()> raise;
  int exit_code;
  const char* message;  // after "<file>: "
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LoadFailureCases : public testing::TestWithParam<FailureCase> {};

// Whichever thread fails first, the file whose load failed is named, the reference when both
// failed; the exit code and the text go by the kind of failure, the same in every case.
TEST_P(LoadFailureCases, BlameTheFileThatFailedWithOneCodeAndTextPerKind) {
  const FailureCase& c = GetParam();
  TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  WriteBytes(a, EncodeBmp(TestPicture(2, 2), BmpLayout::Rgb24));
  WriteBytes(b, EncodeBmp(TestPicture(2, 2), BmpLayout::Rgb24));
  for (const bool parallel : {true, false}) {
    CliServices services = FailingLoader([&](const std::string& path) {
      if ((path == a && c.reference_fails) || (path == b && c.distorted_fails)) c.raise();
    });
    services.parallel_loading = parallel;
    CliOptions options;
    options.reference = a;
    options.distorted = b;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(options, out, err, ".", services), c.exit_code);
    const std::string blamed = c.reference_fails ? a : b;
    EXPECT_EQ(err.str(), blamed + ": " + c.message + "\n");

    options.json = true;
    std::ostringstream json, json_err;
    EXPECT_EQ(RunCli(options, json, json_err, ".", services), c.exit_code);
    EXPECT_EQ(json.str(), "{\"error\": \"" + blamed + ": " + c.message +
                              "\", \"code\": " + std::to_string(c.exit_code) + "}\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFailureCases,
    testing::Values(FailureCase{"BadAllocInTheDistorted", false, true,
                                [] { throw std::bad_alloc(); }, 5, "Out of memory"},
                    FailureCase{"BadAllocInBoth", true, true, [] { throw std::bad_alloc(); }, 5,
                                "Out of memory"},
                    FailureCase{
                        "RefusedRasterInTheReference", true, false,
                        [] { throw PictureError(PictureFailure::OutOfMemory, "Out of memory"); }, 5,
                        "Out of memory"},
                    // A fixed limit is no shortage of memory, whatever the window calls it.
                    FailureCase{"FixedLimit", false, true,
                                [] {
                                  throw PictureError(PictureFailure::TooLarge, "Out of memory",
                                                     "metafiles of more than 1 GiB are not read");
                                },
                                3, "Picture too large: metafiles of more than 1 GiB are not read"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(RunCli, CarriesAnyExceptionOfALoadBackToTheCaller) {
  TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  WriteBytes(a, EncodeBmp(TestPicture(2, 2), BmpLayout::Rgb24));
  WriteBytes(b, EncodeBmp(TestPicture(2, 2), BmpLayout::Rgb24));
  CliOptions options;
  options.reference = a;
  options.distorted = b;
  std::ostringstream out, err;
  // Thrown on the second thread: without being carried back it would end the process.
  const CliServices odd = FailingLoader([&](const std::string& path) {
    if (path == b) throw 42;
  });
  EXPECT_THROW(RunCli(options, out, err, ".", odd), int);
  const CliServices both = FailingLoader([&](const std::string& path) {
    if (path == a) throw std::logic_error("reference");
    throw std::runtime_error("distorted");
  });
  try {
    RunCli(options, out, err, ".", both);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "reference");
  }
}

TEST(RunCli, JsonCarriesTheFullValueOrTheError) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), EncodeBmp(TestPicture(2, 1), BmpLayout::Rgb24));
  WriteBytes(dir.File("b.bmp"),
             EncodeBmp(With(TestPicture(2, 1), 1, 0, Grey(10)), BmpLayout::Rgb24));
  WriteBytes(dir.File("c.bmp"), EncodeBmp(TestPicture(3, 1), BmpLayout::Rgb24));
  CliOptions options;
  options.json = true;
  options.reference = dir.File("a.bmp");
  options.distorted = dir.File("b.bmp");
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(options, out, err, ","), 0);
  // 10 log10(65025 * 2 / 81) = 32.0562533765324178727...: the extended value printed to 21
  // digits agrees with it to the 19 that a 64-bit significand carries.
  const std::string json = out.str();
  EXPECT_EQ(json.rfind("{\"psnr\": 32.05625337653241787", 0), 0u) << json;
  const std::size_t rest = json.find(", \"text\"");
  ASSERT_NE(rest, std::string::npos) << json;
  // Each channel differs by 10 at one of two pixels: 10 log10(65025 * 2 / 100) = 31.14110...
  EXPECT_EQ(json.substr(rest),
            ", \"text\": \"32,1\", \"sse\": 81, \"width\": 2, \"height\": 1, \"mse\": 40.5, "
            "\"psnr_r\": 31.1411035653189153648, \"psnr_g\": 31.1411035653189153648, "
            "\"psnr_b\": 31.1411035653189153648, \"psnr_rgb\": 31.1411035653189153648, "
            "\"max_diff\": 9, \"differing\": 1}\n");

  options.distorted = dir.File("c.bmp");
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCli(options, out2, err2, "."), 1);
  EXPECT_EQ(out2.str(), "{\"error\": \"Изображения должны быть одного размера\", \"code\": 1}\n");
  EXPECT_EQ(err2.str(), "");
}

// The executable itself, as a script runs it: no display, the locale from the environment.
struct Process {
  int exit_code;
  std::string out;
};

Process RunCommand(const std::string& command) {
  Process result{-1, {}};
  FILE* pipe =
      popen(("env -u DISPLAY -u WAYLAND_DISPLAY " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 256> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.out += buffer.data();
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(ZentoPsnr, RunsWithoutADisplayAndUsesTheLocaleSeparator) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), EncodeBmp(TestPicture(2, 1), BmpLayout::Rgb24));
  WriteBytes(dir.File("b.bmp"),
             EncodeBmp(With(TestPicture(2, 1), 1, 0, Grey(10)), BmpLayout::Rgb24));
  const std::string files = " '" + dir.File("a.bmp") + "' '" + dir.File("b.bmp") + "'";
  const Process english =
      RunCommand("LC_ALL=C LANG=en_US.UTF-8 " + std::string(ZT_PSNR_EXE) + files);
  EXPECT_EQ(english.exit_code, 0);
  EXPECT_EQ(english.out, "32.1\n");
  const Process russian =
      RunCommand("LC_ALL= LANG=ru_RU.UTF-8 " + std::string(ZT_PSNR_EXE) + files);
  EXPECT_EQ(russian.exit_code, 0);
  EXPECT_EQ(russian.out, "32,1\n");
  EXPECT_EQ(RunCommand(std::string(ZT_PSNR_EXE) + " only-one.bmp").exit_code, 2);
  EXPECT_EQ(RunCommand(std::string(ZT_PSNR_EXE) + " --help").exit_code, 0);
}

}  // namespace
