#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "cli/Batch.h"
#include "testutils/BmpWriter.h"
#include "testutils/MetafileWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Bitmaps k = 0..n-1, 3 x 2, grey level 10 k: pair (0, k) is 10 k levels apart everywhere.
struct Folder {
  TempDir dir;
  std::string Grey(int k) { return dir.File("grey" + std::to_string(k) + ".bmp"); }
  explicit Folder(int n) {
    for (int k = 0; k < n; ++k) {
      const unsigned level = 10u * unsigned(k);
      WriteBytes(Grey(k),
                 EncodeBmp(TestPicture(3, 2, MakeColour(level, level, level)), BmpLayout::Rgb24));
    }
    WriteBytes(dir.File("wide.bmp"), EncodeBmp(TestPicture(4, 2), BmpLayout::Rgb24));
    WriteBytes(dir.File("broken.bmp"), {'B', 'M', 0, 0});
  }
};

TEST(RunBatch, KeepsTheListsOrderAndReportsEachPairsError) {
  Folder folder(40);
  std::string list;
  std::vector<std::string> expected;  // what each line starts with after the names
  for (int k = 1; k < 40; ++k) {
    if (k == 7) {
      list += folder.Grey(0) + "\t" + folder.dir.File("broken.bmp") + "\n";
      expected.push_back("\"error\": \"" + folder.dir.File("broken.bmp") +
                         ": Bitmap image is not valid\", \"code\": 3}");
    } else if (k == 20) {
      list += folder.Grey(0) + "\t" + folder.dir.File("wide.bmp") + "\r\n";
      expected.push_back("\"error\": \"Изображения должны быть одного размера\", \"code\": 1}");
    } else {
      list += folder.Grey(0) + "\t" + folder.Grey(k) + "\n";
      // Luminances 0 and 10 k - 1 at all 6 pixels: 10 log10(65025 / (10 k - 1)^2).
      expected.push_back("\"psnr\": ");
    }
    if (k == 30) list += "\n";  // empty lines are skipped
  }
  for (const unsigned jobs : {1u, 4u}) {
    std::istringstream in(list);
    std::ostringstream out, err;
    BatchSettings settings;
    settings.jobs = jobs;
    EXPECT_EQ(RunBatch(in, out, err, settings), 3);
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), expected.size());
    int k = 1;
    for (std::size_t i = 0; i < lines.size(); ++i, ++k) {
      const std::string distorted = k == 7    ? folder.dir.File("broken.bmp")
                                    : k == 20 ? folder.dir.File("wide.bmp")
                                              : folder.Grey(k);
      const std::string names =
          "{\"reference\": \"" + folder.Grey(0) + "\", \"distorted\": \"" + distorted + "\", ";
      EXPECT_EQ(lines[i].rfind(names + expected[i], 0), 0u) << lines[i];
    }
    // k = 1: 10 log10(65025 / 81) = 29.046
    EXPECT_NE(lines[0].find("\"text\": \"29.0\", \"sse\": 486"), std::string::npos) << lines[0];
    EXPECT_EQ(err.str(), "");
  }
}

TEST(RunBatch, ExitsOneWhenSomePairCouldNotBeMeasuredAndZeroWhenAllWere) {
  Folder folder(3);
  struct Case {
    std::string list;
    int exit_code;
  };
  for (const Case& c : {
           Case{folder.Grey(0) + "\t" + folder.Grey(1) + "\n" + folder.Grey(1) + "\t" +
                    folder.Grey(2) + "\n",
                0},
           Case{folder.Grey(0) + "\t" + folder.dir.File("wide.bmp") + "\n", 1},
           Case{"just one name\n" + folder.Grey(0) + "\t" + folder.Grey(1) + "\n", 1},
           Case{"", 0},
       }) {
    std::istringstream in(c.list);
    std::ostringstream out, err;
    EXPECT_EQ(RunBatch(in, out, err, {}), c.exit_code) << c.list;
  }
  std::istringstream in("no tab here\n");
  std::ostringstream out, err;
  RunBatch(in, out, err, {});
  EXPECT_EQ(out.str(),
            "{\"line_text\": \"no tab here\", \"error\": \"line 1: not "
            "REFERENCE<TAB>DISTORTED\", \"code\": 2}\n");
}

// For a terminal, a long list's progress ends on the number of pairs written.
TEST(RunBatch, EndsItsProgressLineOnTheFinalCount) {
  Folder folder(2);
  std::string list;
  for (int i = 0; i < 150; ++i) list += folder.Grey(0) + "\t" + folder.Grey(1) + "\n";
  for (const std::size_t lines : {std::size_t(150), std::size_t(20)}) {
    std::istringstream in(list.substr(0, lines * (list.size() / 150)));
    std::ostringstream out, err;
    BatchSettings settings;
    settings.progress = true;
    EXPECT_EQ(RunBatch(in, out, err, settings), 0);
    EXPECT_EQ(Lines(out.str()).size(), lines);
    if (lines == 150) {
      EXPECT_TRUE(err.str().ends_with("\r150 pairs\n")) << err.str();
    } else {
      EXPECT_EQ(err.str(), "");  // a short list is done before progress would tell anything
    }
  }
}

// A line that is no pair is that line's usage error, and the lines around it are measured as
// usual: the reader keeps its place in the list whatever a line holds.
struct LineCase {
  const char* name;
  std::string line;
  std::string object;  // the line's JSON object; the line is line 2 of its list
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class MalformedLines : public testing::TestWithParam<LineCase> {};

TEST_P(MalformedLines, AreTheirOwnUsageErrors) {
  const LineCase& c = GetParam();
  Folder folder(3);
  const std::string list = folder.Grey(0) + "\t" + folder.Grey(1) + "\n" + c.line + "\n" +
                           folder.Grey(0) + "\t" + folder.Grey(2) + "\n";
  for (const unsigned jobs : {1u, 3u}) {
    std::istringstream in(list);
    std::ostringstream out, err;
    BatchSettings settings;
    settings.jobs = jobs;
    EXPECT_EQ(RunBatch(in, out, err, settings), 1);
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 3u) << out.str().substr(0, 300);
    EXPECT_NE(lines[0].find("\"distorted\": \"" + folder.Grey(1) + "\", \"psnr\""),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], c.object);
    EXPECT_NE(lines[2].find("\"distorted\": \"" + folder.Grey(2) + "\", \"psnr\""),
              std::string::npos)
        << lines[2];
  }
}

const std::string kLongest(64 * 1024, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lists, MalformedLines,
    testing::Values(
        LineCase{"NoTab", "one name",
                 R"({"line_text": "one name", "error": "line 2: not )"
                 R"(REFERENCE<TAB>DISTORTED", "code": 2})"},
        LineCase{"TwoTabs", "a\tb\tc",
                 R"({"line_text": "a\u0009b\u0009c", "error": "line 2: not )"
                 R"(REFERENCE<TAB>DISTORTED", "code": 2})"},
        // The system would open "a" and "c": names other than the line's.
        LineCase{"NulInAName", std::string("a\0b\tc", 5),
                 R"({"line_text": "a\u0000b\u0009c", "error": "line 2: holds a NUL byte, )"
                 R"(which no file name can", "code": 2})"},
        // 64 KiB is still a line; one byte more is not, and the rest is skipped unread.
        LineCase{"AsLongAsALineMayBe", kLongest,
                 "{\"line_text\": \"" + kLongest +
                     R"(", "error": "line 2: not REFERENCE<TAB>DISTORTED", "code": 2})"},
        LineCase{"OneByteTooLong", kLongest + "\tb",
                 R"({"error": "line 2: longer than 65536 bytes", "code": 2})"},
        LineCase{"MegabytesLong", std::string(3 << 20, 'y') + "\ta\tb",
                 R"({"error": "line 2: longer than 65536 bytes", "code": 2})"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ZentoPsnr, ReadsPairsFromStandardInputMetafilesAmongThem) {
  Folder folder(2);
  const std::string wmf = folder.dir.File("white.wmf");
  WriteBytes(wmf, testing_metafile::WmfWriter(testing_metafile::Box(0, 0, 3, 2), 96).Bytes());
  WriteBytes(folder.dir.File("white.bmp"),
             EncodeBmp(TestPicture(3, 2, MakeColour(255, 255, 255)), BmpLayout::Rgb24));
  ProgramSettings settings = WithArgs({"--pairs", "-", "--jobs", "3"});
  settings.stdin_text = folder.Grey(0) + "\t" + folder.Grey(1) + "\n" + wmf + "\t" +
                        folder.dir.File("white.bmp") + "\n" + wmf + "\t" +
                        folder.dir.File("wide.bmp") + "\n";
  const ProgramRun run = RunProgram(ZT_PSNR_EXE, settings);
  EXPECT_EQ(run.exit_code, 1) << run.err;  // the last pair's sizes differ
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_NE(lines[0].find("\"text\": \"29.0\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"text\": \"100.0\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"code\": 1}"), std::string::npos) << lines[2];
  EXPECT_EQ(run.err, "");
}

// The list is read as it arrives: each pair's object comes back before the next line is
// written, a metafile's too. Were the list read to its end first, no answer would come.
TEST(ZentoPsnr, AnswersEachLineOfAListAsItArrives) {
  Folder folder(4);
  const std::string wmf = folder.dir.File("white.wmf");
  WriteBytes(wmf, testing_metafile::WmfWriter(testing_metafile::Box(0, 0, 3, 2), 96).Bytes());
  WriteBytes(folder.dir.File("white.bmp"),
             EncodeBmp(TestPicture(3, 2, MakeColour(255, 255, 255)), BmpLayout::Rgb24));
  RunningProgram program(ZT_PSNR_EXE, {"--pairs", "-", "--jobs", "2"});
  const std::pair<std::string, std::string> pairs[] = {{folder.Grey(0), folder.Grey(1)},
                                                       {wmf, folder.dir.File("white.bmp")},
                                                       {folder.Grey(0), folder.Grey(3)}};
  for (const auto& [reference, distorted] : pairs) {
    ASSERT_TRUE(program.Write(reference + "\t" + distorted + "\n"));
    const std::optional<std::string> answer = program.ReadLine(std::chrono::seconds(60));
    ASSERT_TRUE(answer) << "no answer for " << distorted;
    EXPECT_EQ(answer->rfind("{\"reference\": \"" + reference + "\", \"distorted\": \"" + distorted +
                                "\", \"psnr\": ",
                            0),
              0u)
        << *answer;
  }
  EXPECT_EQ(program.Finish(std::chrono::seconds(60)), 0);
}

// A list that can't be read is a usage error of the batch, reported as the batch's last object:
// a folder, a list that never ends its first line (read in bounded memory, not to the end of
// the disk), a list that is not there.
TEST(ZentoPsnr, RefusesListsThatCannotBeRead) {
  TempDir dir;
  struct Case {
    std::string list;
    std::string out;
  };
  for (const Case& c : {
           Case{dir.Path().string(),
                "{\"error\": \"" + dir.Path().string() +
                    ": Cannot read the list: Is a directory\", \"code\": 2}\n"},
           Case{"/dev/zero",
                "{\"error\": \"/dev/zero: line 1 runs on past 16 MiB without an end: not a list "
                "of pairs\", \"code\": 2}\n"},
           Case{dir.File("missing.tsv"),
                "{\"error\": \"" + dir.File("missing.tsv") +
                    ": Cannot open file: No such file or directory\", \"code\": 2}\n"},
       }) {
    const ProgramRun run = RunProgram(ZT_PSNR_EXE, WithArgs({"--pairs", c.list}));
    EXPECT_EQ(run.exit_code, 2) << c.list;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// Cluster jobs run under an address-space limit, where a thread can't always be started: the
// batch then runs on the threads it has, or on none but the main one, and every pair is
// measured, in order. (Under AddressSanitizer the limit would stop the process itself.)
TEST(ZentoPsnr, MeasuresEveryPairWhenThreadsCannotBeStarted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow";
#endif
  Folder folder(26);
  std::string list;
  for (int k = 1; k < 26; ++k) list += folder.Grey(0) + "\t" + folder.Grey(k) + "\n";
  WriteBytes(folder.dir.File("list.tsv"), std::vector<std::uint8_t>(list.begin(), list.end()));
  struct Case {
    const char* name;
    const char* stack_kib;  // every thread's stack: 8 MiB, or more than the limit leaves
  };
  for (const Case& c : {Case{"some threads", "8192"}, Case{"no thread", "4000000"}}) {
    const ProgramRun run = RunProgram(
        "/bin/bash",
        WithArgs({"-c",
                  "ulimit -s $2 && ulimit -v 1000000 && exec \"$0\" --pairs \"$1\" --jobs 1000",
                  ZT_PSNR_EXE, folder.dir.File("list.tsv"), c.stack_kib}));
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 25u) << c.name << ": " << run.out;
    for (int k = 1; k < 26; ++k) {
      const std::string& line = lines[std::size_t(k - 1)];
      EXPECT_NE(line.find("\"distorted\": \"" + folder.Grey(k) + "\", \"psnr\""), std::string::npos)
          << c.name << ": " << line;
    }
  }
}

// With --pairs, --diff-map names each pair's map by its line: the maps are those of the pairs
// measured one by one, a pair that failed has none, and a name without {line} is refused.
TEST(ZentoPsnr, WritesADifferenceMapForEachPairByItsLine) {
  Folder folder(3);
  const std::string pattern = folder.dir.File("map-{line}.png");
  ProgramSettings settings = WithArgs({"--pairs", "-", "--diff-map", pattern});
  settings.stdin_text = folder.Grey(0) + "\t" + folder.Grey(1) + "\n" + folder.Grey(0) + "\t" +
                        folder.dir.File("broken.bmp") + "\n\n" + folder.Grey(2) + "\t" +
                        folder.Grey(0) + "\n";
  const ProgramRun run = RunProgram(ZT_PSNR_EXE, settings);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_NE(lines[0].find("\"diff_map\": \"" + folder.dir.File("map-1.png") + "\"}"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1].find("diff_map"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"diff_map\": \"" + folder.dir.File("map-4.png") + "\"}"),
            std::string::npos)
      << lines[2];
  EXPECT_FALSE(std::filesystem::exists(folder.dir.File("map-2.png")));

  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::pair<int, int> pairs[] = {{0, 1}, {2, 0}};
  const char* const maps[] = {"map-1.png", "map-4.png"};
  for (int i = 0; i < 2; ++i) {
    const std::string single = folder.dir.File("single.png");
    const ProgramRun one =
        RunProgram(ZT_PSNR_EXE, WithArgs({"--diff-map", single, folder.Grey(pairs[i].first),
                                          folder.Grey(pairs[i].second)}));
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(bytes(folder.dir.File(maps[i])), bytes(single)) << maps[i];
  }

  const ProgramRun refused =
      RunProgram(ZT_PSNR_EXE, WithArgs({"--pairs", "-", "--diff-map", folder.dir.File("map.png")}));
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("{line}"), std::string::npos) << refused.err;
}

}  // namespace
