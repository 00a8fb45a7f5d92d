// The executable as scripts meet it: hostile environments, outputs that can't be written,
// names that are not UTF-8, metafiles that bring in Qt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "CommaLocale.h"
#include "RunProgram.h"
#include "testutils/BmpWriter.h"
#include "testutils/MetafileWriter.h"

using namespace testutils;

namespace {

const std::string kProgram = ZT_PSNR_EXE;

// Two 2 x 1 bitmaps 32.1 dB apart, in a folder of their own.
struct BitmapPair {
  TempDir dir;
  std::string a = dir.File("a.bmp");
  std::string b = dir.File("b.bmp");
  BitmapPair() {
    WriteBytes(a, EncodeBmp(TestPicture(2, 1), BmpLayout::Rgb24));
    TestPicture grey(2, 1);
    grey.at(1, 0) = MakeColour(10, 10, 10);
    WriteBytes(b, EncodeBmp(grey, BmpLayout::Rgb24));
  }
};

struct WriteCase {
  const char* name;
  StdoutTo to;
  std::vector<std::string> args;  // "A" and "B" stand for the pair
  const char* reason;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteFailureCases : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFailureCases, AreReportedWithTheirOwnExitCode) {
  const WriteCase& c = GetParam();
  BitmapPair pair;
  ProgramSettings settings;
  for (const std::string& arg : c.args) {
    settings.args.push_back(arg == "A" ? pair.a : arg == "B" ? pair.b : arg);
  }
  settings.stdout_to = c.to;
  const ProgramRun run = RunProgram(kProgram, settings);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.err, std::string("zento-psnr: cannot write the output: ") + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailureCases,
    testing::Values(
        WriteCase{"ResultToAFullDisk", StdoutTo::DevFull, {"A", "B"}, "No space left on device"},
        WriteCase{
            "JsonToAFullDisk", StdoutTo::DevFull, {"--json", "A", "B"}, "No space left on device"},
        WriteCase{"HelpToAFullDisk", StdoutTo::DevFull, {"--help"}, "No space left on device"},
        WriteCase{"ResultToAClosedOutput", StdoutTo::Closed, {"A", "B"}, "Bad file descriptor"},
        WriteCase{"VersionToAClosedOutput", StdoutTo::Closed, {"--version"}, "Bad file descriptor"},
        WriteCase{"ResultToAPipeNobodyReads", StdoutTo::BrokenPipe, {"A", "B"}, "Broken pipe"},
        WriteCase{"JsonErrorToAPipeNobodyReads",
                  StdoutTo::BrokenPipe,
                  {"--json", "A", "missing.bmp"},
                  "Broken pipe"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

struct UsageCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(ZentoPsnr, ReportsUsageErrorsAsJsonUnderJson) {
  for (const UsageCase& c : {
           UsageCase{{"--json", "--bogus", "a.bmp", "b.bmp"},
                     "{\"error\": \"unknown option --bogus\", \"code\": 2}\n"},
           UsageCase{{"a.bmp", "--json"},
                     "{\"error\": \"two picture files are needed\", \"code\": 2}\n"},
           UsageCase{{"--json=yes", "a.bmp", "b.bmp"},
                     "{\"error\": \"option --json takes no value\", \"code\": 2}\n"},
       }) {
    const ProgramRun run = RunProgram(kProgram, WithArgs(c.args));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  const ProgramRun plain = RunProgram(kProgram, WithArgs({"--bogus", "a.bmp", "b.bmp"}));
  EXPECT_EQ(plain.exit_code, 2);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err.rfind("zento-psnr: unknown option --bogus\nusage: ", 0), 0u) << plain.err;
}

TEST(ZentoPsnr, WritesValidUtf8JsonForNamesThatAreNot) {
  TempDir dir;
  const std::string latin1 = dir.File("caf\xE9.bmp");
  const ProgramRun run = RunProgram(kProgram, WithArgs({"--json", latin1, latin1}));
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "{\"error\": \"" + dir.File("caf\xEF\xBF\xBD.bmp") +
                         ": Cannot open file: No such file or directory\", \"code\": 3}\n");
}

// An 8 x 4 white metafile and a bitmap of that size, white but for one grey pixel: the
// measurement brings in Qt's application object.
struct MetafilePair {
  TempDir dir;
  std::string wmf = dir.File("white.wmf");
  std::string bmp = dir.File("spot.bmp");
  MetafilePair() {
    const auto bytes = testing_metafile::WmfWriter(testing_metafile::Box(0, 0, 8, 4), 96).Bytes();
    WriteBytes(wmf, bytes);
    TestPicture spot(8, 4, MakeColour(255, 255, 255));
    spot.at(3, 2) = MakeColour(100, 100, 100);
    WriteBytes(bmp, EncodeBmp(spot, BmpLayout::Rgb24));
  }
};

TEST(ZentoPsnr, KeepsJsonNumbersInFullStopsWhenQtSwitchesToACommaLocale) {
  const TempDir* locales = CommaLocaleDir();
  if (locales == nullptr) GTEST_SKIP() << "no comma locale could be made (localedef)";
  MetafilePair pair;
  ProgramSettings settings = WithArgs({"--json", pair.wmf, pair.bmp});
  settings.environment = {{"LOCPATH", locales->Path().string()},
                          {"LC_ALL", std::nullopt},
                          {"LANG", std::string(kCommaLocale)}};
  const ProgramRun run = RunProgram(kProgram, settings);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Luminances 254 and 99 at one of 32 pixels: SSE 155^2 = 24025, and
  // 10 log10(65025 * 32 / 24025) = 19.37566942847233...; the text keeps the locale's comma.
  EXPECT_EQ(run.out.rfind("{\"psnr\": 19.37566942847233", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(", \"text\": \"19,4\", \"sse\": 24025, \"width\": 8, \"height\": 4, "
                         "\"mse\": 750.78125, \"psnr_r\": 19.37566942847233"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
}

bool IsEmptyFolder(const std::filesystem::path& path) {
  return std::filesystem::is_directory(path) && std::filesystem::is_empty(path);
}

// Without a usable runtime folder Qt would make one, or change the permissions of the one it
// is given; the command line writes nothing but its output, and nothing of Qt's on stderr.
TEST(ZentoPsnr, MetafilesLeaveTheFileSystemAsItWas) {
  MetafilePair pair;
  TempDir scratch;
  const auto tmp = scratch.Path() / "tmp";
  const auto missing = scratch.Path() / "missing";
  const auto open = scratch.Path() / "open";
  std::filesystem::create_directory(tmp);
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0755);
  struct Case {
    const char* name;
    std::optional<std::string> runtime;
  };
  for (const Case& c : {Case{"unset", std::nullopt}, Case{"missing", missing.string()},
                        Case{"too open", open.string()}}) {
    ProgramSettings settings = WithArgs({pair.wmf, pair.wmf});
    settings.environment = {{"XDG_RUNTIME_DIR", c.runtime}, {"TMPDIR", tmp.string()}};
    const ProgramRun run = RunProgram(kProgram, settings);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.out, "100.0\n") << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_TRUE(IsEmptyFolder(tmp)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(missing)) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(open.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << c.name;
  }
}

}  // namespace
