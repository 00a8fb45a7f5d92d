// The readers against picture files nobody on this project wrote: BMP Suite and the bitmap and
// icon tests of gdk-pixbuf, with their reference renderings (PNGs, decoded by Qt).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/IcoReader.h"
#include "picture/PictureError.h"
#include "testutils/Corpora.h"
#include "testutils/ErrorOf.h"

using namespace testutils;

namespace {

namespace fs = std::filesystem;

// Budget for files that are meant to be refused: anything they describe that needs more is a
// header that got past the checks.
ReadLimits SmallBudget() {
  ReadLimits limits;
  limits.max_raster_bytes = 256u << 20;
  return limits;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// "" when the raster shows the reference; otherwise where it first differs. A reference pixel
// that is fully transparent says nothing about colour and is skipped (a bitmap's alpha channel
// is not part of its colours). With `over_white` the reference is first blended over white,
// as an icon's bitmap form is.
std::string Differences(const Raster& raster, const fs::path& reference, int tolerance = 0,
                        bool over_white = false) {
  QImage image(QString::fromStdString(reference.string()));
  if (image.isNull()) return "reference " + reference.string() + " unreadable";
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.width() != raster.Width() || image.height() != raster.Height()) {
    std::ostringstream out;
    out << "size " << raster.Width() << "x" << raster.Height() << ", reference " << image.width()
        << "x" << image.height();
    return out.str();
  }
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int a = qAlpha(p);
      if (a == 0 && !over_white) continue;
      int want[3] = {qRed(p), qGreen(p), qBlue(p)};
      if (over_white) {
        for (int& c : want) c = (c * a + 255 * (255 - a) + 127) / 255;
      }
      const Colour got = raster.PixelAt(x, y);
      const int have[3] = {int(got & 0xFF), int((got >> 8) & 0xFF), int((got >> 16) & 0xFF)};
      for (int i = 0; i < 3; ++i) {
        if (std::abs(have[i] - want[i]) > tolerance) {
          std::ostringstream out;
          out << "pixel " << x << "," << y << " is " << have[0] << "," << have[1] << "," << have[2]
              << ", reference " << want[0] << "," << want[1] << "," << want[2];
          return out.str();
        }
      }
    }
  }
  return "";
}

// bmpsuite's reference_map.tsv: file, then its reference renderings (any one may match).
std::map<std::string, std::vector<std::string>> ReferenceMap(const fs::path& suite) {
  std::map<std::string, std::vector<std::string>> map;
  std::ifstream in(suite / "reference_map.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file, reference;
    fields >> file;
    while (fields >> reference) map[file].push_back(reference);
  }
  return map;
}

// Matches one of the file's references within `tolerance`; "" or what was wrong with each.
std::string MatchOneOf(const fs::path& suite, const std::string& file,
                       const std::vector<std::string>& references, int tolerance) {
  Raster raster;
  const std::string error = ErrorOf([&] { raster = ReadBmp(FileSource((suite / file).string())); });
  if (error != "(loaded)") return error;
  std::string why;
  for (const std::string& reference : references) {
    const std::string difference = Differences(raster, suite / reference, tolerance);
    if (difference.empty()) return "";
    why += reference + ": " + difference + "; ";
  }
  return why.empty() ? "no reference" : why;
}

TEST(BmpSuite, GoodFilesMatchTheirReferences) {
  ZT_REQUIRE_CORPUS(suite, "bmpsuite");
  int checked = 0;
  for (const auto& [file, references] : ReferenceMap(suite)) {
    if (file.rfind("g/", 0) != 0) continue;
    EXPECT_EQ(MatchOneOf(suite, file, references, 0), "") << file;
    ++checked;
  }
  EXPECT_EQ(checked, int(FilesIn(suite / "g").size()));
}

// What each questionable file comes to, and why.
enum class Outcome { Matches, MatchesWithinOne, LoadsUnlikeItsReference, Rejected };

struct Questionable {
  const char* file;
  Outcome outcome;
};

const Questionable kQuestionable[] = {
    {"q/pal1p1.bmp", Outcome::Matches},  // a one-colour table: index 1 is black
    {"q/pal2.bmp", Outcome::Matches},    // 2 bits per pixel (Windows CE)
    {"q/pal2color.bmp", Outcome::Matches},
    {"q/pal4rletrns.bmp", Outcome::Matches},  // skipped pixels take palette entry 0
    {"q/pal4rlecut.bmp", Outcome::Matches},
    {"q/pal8rletrns.bmp", Outcome::Matches},
    {"q/pal8rlecut.bmp", Outcome::Matches},
    {"q/pal8offs.bmp", Outcome::Matches},         // a gap before the pixel data
    {"q/pal8oversizepal.bmp", Outcome::Matches},  // 300 colours: the first 256 are used
    {"q/pal8os2-sz.bmp", Outcome::Matches},       // bfSize is not trusted
    {"q/pal8os2-hs.bmp", Outcome::Matches},
    {"q/pal8os2sp.bmp", Outcome::Matches},  // the table ends where the data begins
    {"q/pal8os2v2.bmp", Outcome::Matches},
    {"q/pal8os2v2-16.bmp", Outcome::Matches},  // OS/2 2.x header cut to 16 bytes
    {"q/pal8os2v2-sz.bmp", Outcome::Matches},
    {"q/pal8os2v2-40sz.bmp", Outcome::Matches},
    {"q/rgb16faketrns.bmp", Outcome::Matches},  // the unused top bit is ignored
    {"q/rgb16-231.bmp", Outcome::Matches},
    {"q/rgb16-3103.bmp", Outcome::Matches},
    {"q/rgba16-4444.bmp", Outcome::Matches},  // colours match where the reference is visible
    {"q/rgba16-5551.bmp", Outcome::Matches},
    {"q/rgba16-1924.bmp", Outcome::Matches},
    {"q/rgb24largepal.bmp", Outcome::Matches},
    {"q/rgb24prof.bmp", Outcome::Matches},
    {"q/rgb24lprof.bmp", Outcome::Matches},  // linked profile ignored
    {"q/rgb32h52.bmp", Outcome::Matches},
    {"q/rgb32-xbgr.bmp", Outcome::Matches},
    {"q/rgb32fakealpha.bmp", Outcome::Matches},  // BI_RGB's fourth byte carries nothing
    {"q/rgb32-7187.bmp", Outcome::Matches},
    {"q/rgba32-1.bmp", Outcome::Matches},
    {"q/rgba32-2.bmp", Outcome::Matches},
    {"q/rgba32-1010102.bmp", Outcome::Matches},
    {"q/rgba32-81284.bmp", Outcome::Matches},
    {"q/rgba32-61754.bmp", Outcome::Matches},
    {"q/rgba32abf.bmp", Outcome::Matches},
    {"q/rgba32h56.bmp", Outcome::Matches},
    // 11-bit channels are scaled to the nearest 8-bit value (1690 of 2047 gives 211); the
    // reference has 210 at such places.
    {"q/rgb32-111110.bmp", Outcome::MatchesWithinOne},
    // The embedded colour profile swaps red and green back; profiles are not applied (the
    // measured colours are the stored ones, as a device context reads them).
    {"q/rgb24prof2.bmp", Outcome::LoadsUnlikeItsReference},
    {"q/pal1huffmsb.bmp", Outcome::Rejected},  // OS/2 Huffman 1D compression
    {"q/rgb24rle24.bmp", Outcome::Rejected},   // OS/2 RLE24 compression
    {"q/rgb24jpeg.bmp", Outcome::Rejected},    // JPEG pass-through for printers
    {"q/rgb24png.bmp", Outcome::Rejected},     // PNG pass-through for printers
    {"q/rgba64.bmp", Outcome::Rejected},       // 64 bits per pixel
};

TEST(BmpSuite, QuestionableFilesMatchOrAreRejectedCleanly) {
  ZT_REQUIRE_CORPUS(suite, "bmpsuite");
  const auto map = ReferenceMap(suite);
  std::set<std::string> listed;
  for (const Questionable& q : kQuestionable) {
    listed.insert(q.file);
    const std::vector<std::string> references =
        map.count(q.file) ? map.at(q.file) : std::vector<std::string>{};
    switch (q.outcome) {
      case Outcome::Matches:
        EXPECT_EQ(MatchOneOf(suite, q.file, references, 0), "") << q.file;
        break;
      case Outcome::MatchesWithinOne:
        EXPECT_NE(MatchOneOf(suite, q.file, references, 0), "") << q.file << " now matches";
        EXPECT_EQ(MatchOneOf(suite, q.file, references, 1), "") << q.file;
        break;
      case Outcome::LoadsUnlikeItsReference: {
        const std::string result = MatchOneOf(suite, q.file, references, 0);
        EXPECT_NE(result, "") << q.file << " now matches";
        EXPECT_EQ(result.find("size"), std::string::npos) << q.file << ": " << result;
        EXPECT_EQ(result.find("not valid"), std::string::npos) << q.file << ": " << result;
        break;
      }
      case Outcome::Rejected:
        EXPECT_EQ(ErrorOf([&] { ReadBmp(FileSource((suite / q.file).string()), SmallBudget()); }),
                  picture_messages::kBitmapNotValid)
            << q.file;
        break;
    }
  }
  for (const fs::path& file : FilesIn(suite / "q")) {
    EXPECT_TRUE(listed.count("q/" + file.filename().string())) << file << " has no outcome";
  }
}

TEST(BmpSuite, BadFilesAreRefusedOrLoadedWithoutLargeAllocations) {
  ZT_REQUIRE_CORPUS(suite, "bmpsuite");
  std::vector<fs::path> files = FilesIn(suite / "b");
  ASSERT_FALSE(files.empty());
  files.push_back(suite / "x" / "ba-bm.bmp");  // an OS/2 bitmap array is no bitmap
  for (const fs::path& file : files) {
    const std::string result = ErrorOf([&] { ReadBmp(FileSource(file.string()), SmallBudget()); });
    EXPECT_TRUE(result == "(loaded)" || result == picture_messages::kBitmapNotValid)
        << file << ": " << result;
  }
  EXPECT_EQ(ErrorOf([&] { ReadBmp(FileSource((suite / "x" / "ba-bm.bmp").string())); }),
            picture_messages::kBitmapNotValid);
}

TEST(GdkPixbufCorpus, ReferenceTestsMatch) {
  ZT_REQUIRE_CORPUS(dir, "gdk-pixbuf/reftests");
  const auto reference = [&](const char* file) { return dir / (std::string(file) + ".ref.png"); };

  // A 32-bit bitmap with an alpha mask: its colours are compared where the reference is
  // visible, its alpha channel being no part of them.
  const Raster bitmap = ReadBmp(FileSource((dir / "mandatory-bitmasks.bmp").string()));
  EXPECT_EQ(Differences(bitmap, reference("mandatory-bitmasks.bmp")), "");

  const Raster squares = ReadIco(FileSource((dir / "squares.ico").string()));
  EXPECT_EQ(Differences(squares, reference("squares.ico"), 1, true), "");

  // The picture is the largest entry, a 256 x 256 PNG; the reference shows the largest of
  // the 32-bit entries (128 x 128, the tenth), which must come out alike.
  const FileSource icon((dir / "bug785447.ico").string());
  const Raster largest = ReadIco(icon);
  EXPECT_EQ(largest.Width(), 256);
  EXPECT_EQ(largest.Height(), 256);
  EXPECT_EQ(Differences(ReadIcoEntry(icon, 9), reference("bug785447.ico"), 1, true), "");
}

TEST(GdkPixbufCorpus, FailFilesAreRejected) {
  ZT_REQUIRE_CORPUS(dir, "gdk-pixbuf/fail");
  for (const fs::path& file : FilesIn(dir)) {
    const bool icon = file.extension() == ".ico";
    const FileSource source(file.string());
    const std::string result =
        ErrorOf([&] { icon ? ReadIco(source, SmallBudget()) : ReadBmp(source, SmallBudget()); });
    EXPECT_EQ(result, icon ? picture_messages::kIconNotValid : picture_messages::kBitmapNotValid)
        << file;
  }
}

TEST(GdkPixbufCorpus, RandomlyModifiedFilesAreReadOrRefusedCleanly) {
  ZT_REQUIRE_CORPUS(dir, "gdk-pixbuf/randomly-modified");
  for (const fs::path& file : FilesIn(dir)) {
    const bool icon = file.extension() == ".ico";
    const FileSource source(file.string());
    const std::string result =
        ErrorOf([&] { icon ? ReadIco(source, SmallBudget()) : ReadBmp(source, SmallBudget()); });
    EXPECT_TRUE(result == "(loaded)" || result == picture_messages::kIconNotValid ||
                result == picture_messages::kBitmapNotValid)
        << file << ": " << result;
  }
}

}  // namespace
