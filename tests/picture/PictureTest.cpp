#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "picture/MemoryBudget.h"
#include "picture/Picture.h"
#include "picture/PictureError.h"
#include "picture/PlaybackStats.h"
#include "picture/ReadLimits.h"
#include "testutils/BmpWriter.h"
#include "testutils/ErrorOf.h"
#include "testutils/IconWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);

// A 2 x 1 bitmap, red then `second`.
Bytes TwoPixelBitmap(Colour second) {
  DibSpec s;
  s.width = 2;
  s.bit_count = 24;
  const std::uint32_t rgb = ((second & 0xFF) << 16) | (second & 0xFF00) | ((second >> 16) & 0xFF);
  s.bits = PackRows({{0xFF0000, rgb}}, 24);
  return BmpFile(s);
}

// A 3 x 2 icon, all green.
Bytes GreenIcon() {
  return IcoFile(
      {{3, 2,
        IconDib(3, 2, 24, {}, {{0x00FF00, 0x00FF00, 0x00FF00}, {0x00FF00, 0x00FF00, 0x00FF00}},
                {{0, 0, 0}, {0, 0, 0}})}});
}

class PictureLoad : public testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.File(name);
    WriteBytes(path, bytes);
    return path;
  }
  TempDir dir_;
};

struct ExtensionCase {
  const char* name;
  PictureKind kind;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class PictureExtensions : public PictureLoad, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(PictureExtensions, ChooseTheReaderWhateverTheCase) {
  const ExtensionCase& c = GetParam();
  const std::string path =
      Write(c.name, c.kind == PictureKind::Bitmap ? TwoPixelBitmap(kGreen) : GreenIcon());
  const Picture picture = Picture::Load(path);
  EXPECT_EQ(picture.Kind(), c.kind);
  EXPECT_EQ(picture.Width(), c.kind == PictureKind::Bitmap ? 2 : 3);
  EXPECT_EQ(picture.Height(), c.kind == PictureKind::Bitmap ? 1 : 2);
  EXPECT_EQ(picture.Pixels().PixelAt(1, 0), kGreen);
  EXPECT_EQ(ProbePictureSize(path), (PictureSize{picture.Width(), picture.Height()}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureExtensions,
                         testing::Values(ExtensionCase{"a.bmp", PictureKind::Bitmap},
                                         ExtensionCase{"b.BMP", PictureKind::Bitmap},
                                         ExtensionCase{"c.Bmp", PictureKind::Bitmap},
                                         ExtensionCase{"d.x.bmp", PictureKind::Bitmap},
                                         ExtensionCase{"e.ico", PictureKind::Icon},
                                         ExtensionCase{"f.ICO", PictureKind::Icon}),
                         [](const testing::TestParamInfo<ExtensionCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

TEST(PictureFormats, AreTheFourKindsInTheOrderTheDialogListsThem) {
  std::vector<std::string> rows;
  for (const PictureFormat& format : PictureFormats()) {
    rows.push_back(std::string(format.extension) + " " + format.label +
                   (format.needs_gui_application ? " (gui)" : ""));
    EXPECT_EQ(FormatOfName(std::string("x.") + format.extension), &format);
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{"bmp Bitmaps", "ico Icons", "emf Enhanced Metafiles (gui)",
                                      "wmf Metafiles (gui)"}));
  EXPECT_EQ(JoinedExtensions("*.", ";"), "*.bmp;*.ico;*.emf;*.wmf");
  EXPECT_TRUE(IsMetafileName("/a/b.WMF"));
  EXPECT_TRUE(IsMetafileName("c.Emf"));
  EXPECT_FALSE(IsMetafileName("d.emf/e.bmp"));
  EXPECT_FALSE(IsMetafileName("f.png"));
  EXPECT_EQ(FormatOfName("g.emf.txt"), nullptr);
}

TEST_F(PictureLoad, NamesAnUnknownExtensionAsWritten) {
  const std::string png = Write("picture.png", TwoPixelBitmap(kRed));
  EXPECT_EQ(ErrorOf([&] { Picture::Load(png); }), "Unknown picture file extension (.png)");
  EXPECT_EQ(ErrorOf([&] { Picture::Load(dir_.File("photo.JPG")); }),
            "Unknown picture file extension (.JPG)");
  EXPECT_EQ(ErrorOf([&] { Picture::Load(dir_.File("name.bmp.d/readme")); }),
            "Unknown picture file extension (.)");
  EXPECT_EQ(ProbePictureSize(png), std::nullopt);
}

TEST_F(PictureLoad, SaysWhichFileCannotBeOpened) {
  const std::string missing = dir_.File("missing.bmp");
  EXPECT_EQ(ErrorOf([&] { Picture::Load(missing); }), "Cannot open file " + missing);
  const std::string folder = dir_.File("folder.ico");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(ErrorOf([&] { Picture::Load(folder); }), "Cannot open file " + folder);
  EXPECT_EQ(ProbePictureSize(missing), std::nullopt);
}

// Opening a FIFO for reading waits for a writer, which may never come; a folder is no picture
// either. Each load runs on its own thread, so that a hang fails the test here
// instead of stalling the suite; a FIFO's waiting reader is then released by opening the FIFO
// for writing.
TEST_F(PictureLoad, RefusesAFifoOrAFolderAtOnce) {
  const std::string fifo = dir_.File("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_.File("folder.bmp");
  std::filesystem::create_directory(folder);
  const std::string fifo_icon = dir_.File("pipe.ico");
  ASSERT_EQ(::mkfifo(fifo_icon.c_str(), 0600), 0);
  for (const std::string& path : {fifo, folder, fifo_icon}) {
    auto load = std::async(std::launch::async, [&] {
      try {
        Picture::Load(path);
      } catch (const PictureError& error) {
        return std::make_pair(error.Reason(), std::string(error.what()));
      }
      return std::make_pair(PictureFailure::NotValid, std::string("(loaded)"));
    });
    auto probe = std::async(std::launch::async, [&] { return ProbePictureSize(path); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int writer = -1;
    if (load.wait_until(deadline) != std::future_status::ready ||
        probe.wait_until(deadline) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting on " << path;
      writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    }
    const auto [reason, message] = load.get();
    EXPECT_EQ(reason, PictureFailure::CannotOpen) << path;
    EXPECT_EQ(message, "Cannot open file " + path);
    EXPECT_EQ(probe.get(), std::nullopt) << path;
    if (writer >= 0) ::close(writer);
  }
}

TEST_F(PictureLoad, PassesOnTheReadersOwnMessage) {
  const std::string bmp = Write("broken.bmp", Bytes(20, 'B'));
  const std::string ico = Write("broken.ico", Bytes(20, 0));
  EXPECT_EQ(ErrorOf([&] { Picture::Load(bmp); }), picture_messages::kBitmapNotValid);
  EXPECT_EQ(ErrorOf([&] { Picture::Load(ico); }), picture_messages::kIconNotValid);
  // A bitmap named as an icon is read as an icon, and refused as one.
  const std::string misnamed = Write("bitmap.ico", TwoPixelBitmap(kRed));
  EXPECT_EQ(ErrorOf([&] { Picture::Load(misnamed); }), picture_messages::kIconNotValid);
}

TEST_F(PictureLoad, AFailedLoadLeavesThePreviousPictureAsItWas) {
  Picture picture;
  picture.LoadFromFile(Write("first.bmp", TwoPixelBitmap(kGreen)));
  const std::string failures[] = {Write("next.png", TwoPixelBitmap(kRed)), dir_.File("gone.bmp"),
                                  Write("broken.bmp", Bytes(60, 'B')),
                                  Write("broken.ico", Bytes(60, 0))};
  for (const std::string& path : failures) {
    EXPECT_THROW(picture.LoadFromFile(path), PictureError) << path;
    EXPECT_EQ(picture.Kind(), PictureKind::Bitmap);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Height(), 1);
    EXPECT_EQ(picture.Pixels().PixelAt(0, 0), kRed);
    EXPECT_EQ(picture.Pixels().PixelAt(1, 0), kGreen);
  }
  picture.LoadFromFile(Write("icon.ico", GreenIcon()));
  EXPECT_EQ(picture.Kind(), PictureKind::Icon);
  EXPECT_EQ(picture.Width(), 3);
}

// The process's memory account limited, for one test, to `spare` bytes beyond what it holds.
class SpareMemory {
 public:
  explicit SpareMemory(std::uint64_t spare) : saved_(MemoryBudget::Process().Limit()) {
    MemoryBudget::Process().SetLimit(MemoryBudget::Process().InUse() + spare);
  }
  ~SpareMemory() { MemoryBudget::Process().SetLimit(saved_); }
  SpareMemory(const SpareMemory&) = delete;
  SpareMemory& operator=(const SpareMemory&) = delete;

 private:
  std::uint64_t saved_;
};

// A 256 x 256 bitmap of one grey level: 196,608 bytes of raster at 24 bits per pixel.
Bytes GreyBitmap(std::uint8_t level) {
  DibSpec s;
  s.width = 256;
  s.height = 256;
  s.bit_count = 24;
  s.bits = Bytes(256 * 256 * 3, level);
  return BmpFile(s);
}

TEST_F(PictureLoad, PicturesHeldTogetherShareOneMemoryBudget) {
  const std::string dark = Write("dark.bmp", GreyBitmap(0x40));
  const std::string light = Write("light.bmp", GreyBitmap(0xC0));
  const SpareMemory spare(300000);  // one raster and a half
  Picture first = Picture::Load(dark);
  try {
    Picture::Load(light);
    ADD_FAILURE() << "both pictures loaded within room for one";
  } catch (const PictureError& error) {
    EXPECT_EQ(error.Reason(), PictureFailure::OutOfMemory);
    EXPECT_STREQ(error.what(), picture_messages::kOutOfMemory);
  }
  // The refusal leaves the first picture whole, and gives back what the refused load held.
  EXPECT_EQ(first.Width(), 256);
  EXPECT_EQ(first.Pixels().PixelAt(0, 0), MakeColour(0x40, 0x40, 0x40));
  EXPECT_EQ(first.Pixels().PixelAt(255, 255), MakeColour(0x40, 0x40, 0x40));
  // A copy shares the raster and is not charged again; the last one gone frees the room.
  Picture copy = first;
  first = Picture();
  EXPECT_THROW(Picture::Load(light), PictureError);
  copy = Picture();
  const Picture second = Picture::Load(light);
  EXPECT_EQ(second.Pixels().PixelAt(128, 128), MakeColour(0xC0, 0xC0, 0xC0));
}

struct LeftOutCase {
  const char* name;
  PlaybackStats stats;
  const char* text;  // "" for a picture drawn whole
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

PlaybackStats Stats(std::uint64_t over_budget, std::uint64_t refused_bitmaps,
                    std::uint64_t short_records, bool cut_short) {
  PlaybackStats stats;
  stats.records = 40;  // what was played and what it cost leave nothing out
  stats.work = 1e6;
  stats.over_budget = over_budget;
  stats.refused_bitmaps = refused_bitmaps;
  stats.short_records = short_records;
  stats.cut_short = cut_short;
  return stats;
}

class LeftOut : public testing::TestWithParam<LeftOutCase> {};

// Each reason that applies, counted, in one order; the holder's user (the command line, the
// window's tooltip) puts it after "drawn in part: ".
TEST_P(LeftOut, IsSaidReasonByReason) {
  const LeftOutCase& c = GetParam();
  EXPECT_EQ(LeftOutText(c.stats), c.text);
  EXPECT_EQ(c.stats.DrawnInPart(), *c.text != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Playback, LeftOut,
    testing::Values(
        LeftOutCase{"Whole", Stats(0, 0, 0, false), ""},
        LeftOutCase{"WorkAndMemory", Stats(12, 1, 0, false),
                    "12 drawing operations skipped (work limit), 1 bitmap refused (memory)"},
        LeftOutCase{"OneOperationTwoBitmaps", Stats(1, 2, 0, false),
                    "1 drawing operation skipped (work limit), 2 bitmaps refused (memory)"},
        LeftOutCase{"ShortRecords", Stats(0, 0, 3, false), "3 records skipped (too short)"},
        LeftOutCase{"CutShort", Stats(0, 0, 0, true),
                    "the rest skipped (a record runs past the end of the file)"},
        LeftOutCase{"Everything", Stats(2, 1, 1, true),
                    "2 drawing operations skipped (work limit), 1 bitmap refused (memory), 1 "
                    "record skipped (too short), the rest skipped (a record runs past the end of "
                    "the file)"}),
    [](const testing::TestParamInfo<LeftOutCase>& info) { return std::string(info.param.name); });

TEST(MemoryBudget, StartsFromTheMemoryAvailable) {
  const std::uint64_t limit = MemoryBudget::Process().Limit();
  EXPECT_GT(limit, 0u);
  EXPECT_LE(limit, ReadLimits::PhysicalMemoryBytes());
}

}  // namespace
