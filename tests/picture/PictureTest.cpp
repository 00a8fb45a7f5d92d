#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "PictureFiles.h"
#include "TempDir.h"
#include "picture/Picture.h"
#include "picture/PictureError.h"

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
    WriteFile(path, bytes);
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
  EXPECT_EQ(ProbePictureSize(path), QSize(picture.Width(), picture.Height()));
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

}  // namespace
