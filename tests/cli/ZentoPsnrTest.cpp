// The executable as scripts meet it: hostile environments, outputs that can't be written,
// names that are not UTF-8, metafiles that bring in Qt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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

// `zento-psnr --pairs LIST | head -1`: once the reader of its output has gone, the tool stops
// measuring and says so with exit 4, instead of dying by SIGPIPE; an endless list shows that it
// stops soon (the shell ends the pipeline within its time limit, or the test sees 137).
TEST(ZentoPsnr, StopsABatchWithExitFourWhenThePipeReaderGoes) {
  BitmapPair pair;
  std::string list;
  for (int i = 0; i < 3000; ++i) list += pair.a + "\t" + pair.b + "\n";
  WriteBytes(pair.dir.File("list.tsv"), std::vector<std::uint8_t>(list.begin(), list.end()));
  struct Case {
    const char* name;
    const char* pipeline;  // $0 the program, $1 the list, $2 one line of it
  };
  for (const Case& c : {
           Case{"a long list", "timeout -s KILL 120 \"$0\" --pairs \"$1\" | head -n 1"},
           Case{"an endless list", "yes \"$2\" | timeout -s KILL 120 \"$0\" --pairs - | head -n 1"},
       }) {
    const ProgramRun run = RunProgram(
        "/bin/bash", WithArgs({"-c", std::string(c.pipeline) + "; exit ${PIPESTATUS[-2]}", kProgram,
                               pair.dir.File("list.tsv"), pair.a + "\t" + pair.b}));
    EXPECT_EQ(run.exit_code, 4) << c.name;
    EXPECT_EQ(run.out.rfind("{\"reference\": \"" + pair.a + "\", \"distorted\": \"" + pair.b +
                                "\", \"psnr\": 32.",
                            0),
              0u)
        << c.name << ": " << run.out;
    EXPECT_EQ(run.err, "zento-psnr: cannot write the output: Broken pipe\n") << c.name;
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> FolderListing(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A difference map named like one of the pictures it measures, by any name of that file, is
// refused before anything is read or written: the inputs are left as they were.
struct MapOverInputCase {
  const char* name;
  std::string (*map)(const BitmapPair& pair);  // makes the name, and any link it needs
};

void PrintTo(const MapOverInputCase& c, std::ostream* os) { *os << c.name; }

class MapsOverInputs : public testing::TestWithParam<MapOverInputCase> {};

TEST_P(MapsOverInputs, AreRefusedAndLeaveTheInputsAlone) {
  BitmapPair pair;
  const std::string map = GetParam().map(pair);
  const std::string a = FileText(pair.a), b = FileText(pair.b);
  const auto listing = FolderListing(pair.dir);
  const ProgramRun run =
      RunProgram(kProgram, WithArgs({"--json", "--diff-map", map, pair.a, pair.b}));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out.rfind("{\"error\": \"" + map + ": is the picture ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\"code\": 2}"), std::string::npos) << run.out;
  EXPECT_EQ(FileText(pair.a), a);
  EXPECT_EQ(FileText(pair.b), b);
  EXPECT_EQ(FolderListing(pair.dir), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MapsOverInputs,
    testing::Values(MapOverInputCase{"TheDistortedItself", [](const BitmapPair& p) { return p.b; }},
                    MapOverInputCase{"TheReferenceByAnotherPath",
                                     [](const BitmapPair& p) { return p.dir.File("./a.bmp"); }},
                    MapOverInputCase{"AHardLinkToTheReference",
                                     [](const BitmapPair& p) {
                                       std::filesystem::create_hard_link(p.a,
                                                                         p.dir.File("link.png"));
                                       return p.dir.File("link.png");
                                     }},
                    MapOverInputCase{"ASymbolicLinkToTheDistorted",
                                     [](const BitmapPair& p) {
                                       std::filesystem::create_symlink(p.b,
                                                                       p.dir.File("symlink.png"));
                                       return p.dir.File("symlink.png");
                                     }}),
    [](const testing::TestParamInfo<MapOverInputCase>& info) {
      return std::string(info.param.name);
    });

// In a batch, the pair whose map would replace one of its pictures is refused (code 2 in its
// object); the others get their maps.
TEST(ZentoPsnr, RefusesTheBatchMapThatWouldReplaceItsPairsPicture) {
  BitmapPair pair;
  std::filesystem::copy_file(pair.a, pair.dir.File("1.bmp"));
  const std::string first = FileText(pair.dir.File("1.bmp"));
  ProgramSettings settings = WithArgs({"--pairs", "-", "--diff-map", pair.dir.File("{line}.bmp")});
  settings.stdin_text =
      pair.dir.File("1.bmp") + "\t" + pair.b + "\n" + pair.a + "\t" + pair.b + "\n";
  const ProgramRun run = RunProgram(kProgram, settings);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.out.find("\"error\": \"" + pair.dir.File("1.bmp") + ": is the picture " +
                         pair.dir.File("1.bmp")),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"code\": 2}\n{"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"diff_map\": \"" + pair.dir.File("2.bmp") + "\"}\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(FileText(pair.dir.File("1.bmp")), first);
  EXPECT_EQ(FileText(pair.dir.File("2.bmp")).substr(1, 3), "PNG");
}

// A map that fails while it is written (here at the file-size limit) leaves no file behind,
// and an older map at its name stays as it was.
TEST(ZentoPsnr, LeavesNoHalfWrittenMap) {
  TempDir dir;
  TestPicture noise(64, 64), other(64, 64);
  for (int i = 0; i < 64 * 64; ++i) {
    const unsigned v = (unsigned(i) * 2654435761u) >> 24;
    noise.pixels[std::size_t(i)] = MakeColour(v, v, v);
    other.pixels[std::size_t(i)] = MakeColour(255 - v, v, v);
  }
  WriteBytes(dir.File("a.bmp"), EncodeBmp(noise, BmpLayout::Rgb24));
  WriteBytes(dir.File("b.bmp"), EncodeBmp(other, BmpLayout::Rgb24));
  for (const bool older : {false, true}) {
    if (older) WriteBytes(dir.File("map.png"), {'o', 'l', 'd'});
    const ProgramRun run =
        RunProgram("/bin/bash",
                   WithArgs({"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" --diff-map \"$@\"",
                             kProgram, dir.File("map.png"), dir.File("a.bmp"), dir.File("b.bmp")}));
    EXPECT_EQ(run.exit_code, 4) << older;
    EXPECT_EQ(run.err,
              dir.File("map.png") + ": the difference map can't be written: File too large\n");
    std::set<std::string> expected = {"a.bmp", "b.bmp"};
    if (older) expected.insert("map.png");
    EXPECT_EQ(FolderListing(dir), expected);
    if (older) {
      EXPECT_EQ(FileText(dir.File("map.png")), "old");
    }
  }
}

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

// A metafile the player drew in part is measured as drawn, and the user is told what it lacks:
// a line on standard error, and an "incomplete" field in --json and --pairs objects naming the
// sides drawn in part only. A metafile drawn whole gets neither, and the exit status is the
// measurement's either way.
TEST(ZentoPsnr, SaysWhichMetafileWasDrawnInPart) {
  TempDir dir;
  const std::string partial = dir.File("partial.emf"), whole = dir.File("whole.emf");
  const std::string white = dir.File("white.bmp");
  WriteBytes(partial, testing_metafile::PartlyDrawnEmf());
  // What the partial one draws: its rectangle in the stock black pen and brush.
  testing_metafile::EmfWriter drawn;
  drawn.Add(37, {int(0x80000007)}).Add(37, {int(0x80000004)}).Add(43, {44, 44, 47, 47});
  WriteBytes(whole, drawn.Bytes());
  WriteBytes(white, EncodeBmp(TestPicture(48, 48, MakeColour(255, 255, 255)), BmpLayout::Rgb24));
  const std::string said = "1 drawing operation skipped (work limit), 1 bitmap refused (memory)";
  const auto field = [&](const char* side) {
    return std::string("\"incomplete\": {\"") + side +
           "\": {\"operations_over_work_limit\": 1, \"bitmaps_refused\": 1, "
           "\"short_records_skipped\": 0, \"cut_short\": false, \"text\": \"" +
           said + "\"}}}\n";
  };

  const ProgramRun json = RunProgram(kProgram, WithArgs({"--json", partial, white}));
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.err, partial + ": drawn in part: " + said + "\n");
  // The figures first, as for any pair (the 4 x 4 black square: 16 pixels differ), the field
  // last.
  EXPECT_NE(json.out.find("\"differing\": 16, " + field("reference")), std::string::npos)
      << json.out;

  const ProgramRun plain = RunProgram(kProgram, WithArgs({white, partial}));
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, partial + ": drawn in part: " + said + "\n");
  EXPECT_EQ(plain.out, "21.6\n");  // 10 log10(65025 * 2304 / (16 * 254^2)) = 21.62

  ProgramSettings pairs = WithArgs({"--pairs", "-"});
  pairs.stdin_text = whole + "\t" + partial + "\n" + whole + "\t" + white + "\n";
  const ProgramRun batch = RunProgram(kProgram, pairs);
  EXPECT_EQ(batch.exit_code, 0) << batch.err;
  const std::size_t newline = batch.out.find('\n');
  ASSERT_NE(newline, std::string::npos) << batch.out;
  // Drawn as the whole one is: 100.
  EXPECT_NE(batch.out.find("\"text\": \"100.0\""), std::string::npos) << batch.out;
  EXPECT_EQ(batch.out.substr(0, newline + 1).find(field("distorted")),
            newline + 1 - field("distorted").size())
      << batch.out;
  EXPECT_EQ(batch.out.find("incomplete", newline), std::string::npos) << batch.out;

  const ProgramRun whole_run = RunProgram(kProgram, WithArgs({"--json", whole, white}));
  EXPECT_EQ(whole_run.exit_code, 0);
  EXPECT_EQ(whole_run.out.find("incomplete"), std::string::npos) << whole_run.out;
  EXPECT_EQ(whole_run.err, "");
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
