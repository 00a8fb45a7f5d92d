#include <gtest/gtest.h>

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
