#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "picture/IcoReader.h"
#include "picture/PictureError.h"
#include "testutils/ErrorOf.h"
#include "testutils/IconWriter.h"

using namespace testutils;

namespace {

using Grid = std::vector<std::vector<Colour>>;  // top row first

constexpr Colour kWhite = MakeColour(255, 255, 255);
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);
constexpr Colour kOrange = MakeColour(255, 132, 0);  // exact in 5 bits per channel
constexpr Colour kNavy = MakeColour(8, 66, 255);

Grid ColoursOf(const Raster& raster) {
  Grid g(std::size_t(raster.Height()), std::vector<Colour>(std::size_t(raster.Width())));
  for (int y = 0; y < raster.Height(); ++y)
    for (int x = 0; x < raster.Width(); ++x) g[y][x] = raster.PixelAt(x, y) & 0xFFFFFF;
  return g;
}

Raster ReadIcoBytes(const Bytes& bytes) { return ReadIco(MemorySource(bytes)); }

// A pixel value of `colour` as a DIB of `bits` stores it (indexed: entry 0 or 1 of the palette
// {first, second}).
std::uint32_t Stored(Colour colour, unsigned bits, Colour first) {
  const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (bits <= 8) return colour == first ? 0 : 1;
  if (bits == 16) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;  // 24, and 32 with alpha 0
}

// A DIB icon image of one colour.
Bytes SolidDib(int w, int h, unsigned bits, Colour colour) {
  using Rows = std::vector<std::vector<std::uint32_t>>;
  const std::vector<std::uint32_t> row(std::size_t(w), Stored(colour, bits, colour));
  const Rows colours(std::size_t(h), row);
  const Rows mask(std::size_t(h), std::vector<std::uint32_t>(std::size_t(w), 0));
  return IconDib(w, h, bits, bits <= 8 ? std::vector<Colour>{colour} : std::vector<Colour>{},
                 colours, mask);
}

Bytes PngOf(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(data.begin(), data.end());
}

Bytes SolidPng(int w, int h, Colour colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(qRgba(int(colour & 0xFF), int((colour >> 8) & 0xFF), int(colour >> 16), 255));
  return PngOf(image);
}

// ---------------------------------------------------------------------------------------------
// Which entry is the picture.

struct PickCase {
  const char* name;
  std::vector<IconImage> images;
  int width, height;
  Colour colour;
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class IconPick : public testing::TestWithParam<PickCase> {};

TEST_P(IconPick, TakesTheLargestThenTheDeepestThenTheFirst) {
  const PickCase& c = GetParam();
  const Bytes file = IcoFile(c.images);
  const Raster raster = ReadIcoBytes(file);
  ASSERT_EQ(raster.Width(), c.width);
  ASSERT_EQ(raster.Height(), c.height);
  EXPECT_EQ(raster.PixelAt(0, 0), c.colour);
  EXPECT_EQ(raster.PixelAt(c.width - 1, c.height - 1), c.colour);
  EXPECT_EQ(ProbeIcoSize(MemorySource(file)), (PictureSize{c.width, c.height}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IconPick,
    testing::Values(
        PickCase{"LargestWins",
                 {{16, 16, SolidDib(16, 16, 8, kRed)},
                  {48, 48, SolidDib(48, 48, 4, kGreen)},
                  {32, 32, SolidDib(32, 32, 32, kBlue)}},
                 48,
                 48,
                 kGreen},
        PickCase{"EqualSizesGoToTheDeepest",
                 {{32, 32, SolidDib(32, 32, 4, kRed)},
                  {32, 32, SolidDib(32, 32, 32, kGreen)},
                  {32, 32, SolidDib(32, 32, 8, kBlue)}},
                 32,
                 32,
                 kGreen},
        PickCase{"EqualSizeAndDepthTakesTheFirst",
                 {{32, 32, SolidDib(32, 32, 8, kRed)}, {32, 32, SolidDib(32, 32, 8, kGreen)}},
                 32,
                 32,
                 kRed},
        PickCase{"ByteZeroMeans256",
                 {{48, 48, SolidDib(48, 48, 32, kRed)}, {256, 256, SolidDib(256, 256, 1, kGreen)}},
                 256,
                 256,
                 kGreen},
        PickCase{"PngCountsItsOwnDepth",
                 {{32, 32, SolidDib(32, 32, 8, kGreen)}, {32, 32, SolidPng(32, 32, kRed)}},
                 32,
                 32,
                 kRed},
        PickCase{"OneSideByteZero",
                 {{256, 16, SolidDib(256, 16, 24, kNavy)}, {48, 48, SolidDib(48, 48, 24, kRed)}},
                 256,
                 16,
                 kNavy}),
    [](const testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The AND mask at every depth, 24 and 32 bits included: masked pixels show the white beneath.

class IconMask : public testing::TestWithParam<unsigned> {};

TEST_P(IconMask, LeavesMaskedPixelsWhite) {
  const unsigned bits = GetParam();
  const Colour a = bits == 1 ? MakeColour(0, 0, 0) : kOrange;
  const Colour b = kNavy;
  const Grid colours = {{a, b, a}, {b, a, b}};
  std::vector<std::vector<std::uint32_t>> stored(2, std::vector<std::uint32_t>(3));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) stored[y][x] = Stored(colours[y][x], bits, a);
  const Bytes dib =
      IconDib(3, 2, bits, bits <= 8 ? std::vector<Colour>{a, b} : std::vector<Colour>{}, stored,
              {{1, 0, 0}, {0, 0, 1}});
  const Raster raster = ReadIcoBytes(IcoFile({{3, 2, dib}}));
  EXPECT_EQ(ColoursOf(raster), (Grid{{kWhite, b, a}, {b, a, kWhite}}));
}

INSTANTIATE_TEST_SUITE_P(Depths, IconMask, testing::Values(1u, 4u, 8u, 16u, 24u, 32u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return std::to_string(info.param) + "bit";
                         });

// ---------------------------------------------------------------------------------------------
// Alpha: a 32-bit image with any non-zero alpha is blended over white, and its mask ignored.

TEST(IconAlpha, BlendsOverWhiteAndIgnoresTheMask) {
  // Alpha 255, 128, 0, 51 and 255; the last pixel's mask bit is set but alpha rules.
  const std::vector<std::vector<std::uint32_t>> pixels = {
      {0xFFFF0000u, 0x80FF0000u, 0x0000FF00u, 0x330000C8u, 0xFF102030u}};
  const Bytes dib = IconDib(5, 1, 32, {}, pixels, {{0, 0, 0, 0, 1}});
  // (255, 0, 0) at 128/255 over white: red (255·128 + 255·127) / 255 = 255, green and blue
  // 255·127 / 255 = 127; (0, 0, 200) at 51: red and green 204, blue (200·51 + 255·204) / 255
  // = 244.
  EXPECT_EQ(ColoursOf(ReadIcoBytes(IcoFile({{5, 1, dib}}))),
            (Grid{{kRed, MakeColour(255, 127, 127), kWhite, MakeColour(204, 204, 244),
                   MakeColour(0x10, 0x20, 0x30)}}));
}

TEST(IconAlpha, PngEntriesAreBlendedOverWhiteToo) {
  QImage image(4, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 0, qRgba(0, 0, 255, 0));
  image.setPixel(2, 0, qRgba(0, 255, 0, 128));
  image.setPixel(3, 0, qRgba(10, 20, 30, 255));
  const Raster raster = ReadIcoBytes(IcoFile({{4, 1, PngOf(image)}}));
  EXPECT_EQ(ColoursOf(raster),
            (Grid{{kRed, kWhite, MakeColour(127, 255, 127), MakeColour(10, 20, 30)}}));
}

TEST(IconEntries, EachEntryCanBeReadByItsPlace) {
  const Bytes file =
      IcoFile({{16, 16, SolidDib(16, 16, 8, kRed)}, {32, 32, SolidDib(32, 32, 24, kGreen)}});
  const Raster first = ReadIcoEntry(MemorySource(file), 0);
  EXPECT_EQ(first.Width(), 16);
  EXPECT_EQ(first.PixelAt(3, 3), kRed);
  EXPECT_EQ(ErrorOf([&] { ReadIcoEntry(MemorySource(file), 2); }), picture_messages::kIconNotValid);
}

// What the PNG decoder itself lets pass is still read: bytes after IEND, an IEND whose CRC is cut
// off, an ancillary chunk whose CRC is wrong (skipped with the decoder's warning, which must not
// reach standard error).
TEST(IconPng, ToleratesWhatItsDecoderTolerates) {
  const Bytes png = SolidPng(2, 2, kBlue);
  Bytes trailing = png;
  Append(trailing, Bytes(9, 'z'));
  Bytes end_cut = png;
  end_cut.resize(end_cut.size() - 4);
  Bytes bad_text = Bytes(png.begin(), png.begin() + 33);  // signature and IHDR
  Append(bad_text, PngChunk("tEXt", {'k', 0, 'v'}, 0x55));
  Append(bad_text, Bytes(png.begin() + 33, png.end()));
  for (const Bytes& entry : {trailing, end_cut, bad_text}) {
    testing::internal::CaptureStderr();
    const Raster raster = ReadIcoBytes(IcoFile({{2, 2, entry}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ColoursOf(raster), (Grid{{kBlue, kBlue}, {kBlue, kBlue}}));
  }
}

// ---------------------------------------------------------------------------------------------
// Files that are not valid icons.

struct BrokenIconCase {
  const char* name;
  std::function<Bytes()> file;
  bool in_headers = true;  // the fault shows without decoding pixels, so the probe sees it too
};

void PrintTo(const BrokenIconCase& c, std::ostream* os) { *os << c.name; }

class BrokenIcons : public testing::TestWithParam<BrokenIconCase> {};

TEST_P(BrokenIcons, AreNotValid) {
  const Bytes file = GetParam().file();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorOf([&] { ReadIcoBytes(file); }), picture_messages::kIconNotValid);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the error alone says it
  if (GetParam().in_headers) {
    EXPECT_EQ(ProbeIcoSize(MemorySource(file)), std::nullopt);
  }
}

// A valid one-entry icon (a 4 x 2 8-bit DIB), changed by `change`.
BrokenIconCase Changed(const char* name, std::function<void(Bytes&)> change,
                       bool in_headers = true) {
  return {name,
          [change] {
            Bytes file = IcoFile({{4, 2, SolidDib(4, 2, 8, kRed)}});
            change(file);
            return file;
          },
          in_headers};
}

// Offsets in a one-entry icon file.
constexpr std::size_t kCount = 4, kEntry = 6, kSizeField = kEntry + 8, kOffsetField = kEntry + 12,
                      kDib = 22;

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenIcons,
    testing::Values(
        Changed("Empty", [](Bytes& b) { b.clear(); }),
        Changed("DirectoryHeaderOnly", [](Bytes& b) { b.resize(6); }),
        Changed("Cursor", [](Bytes& b) { b[2] = 2; }),
        Changed("ReservedNotZero", [](Bytes& b) { b[0] = 1; }),
        Changed("NoEntries", [](Bytes& b) { b[kCount] = 0; }),
        Changed("MoreEntriesThanTheFileHolds", [](Bytes& b) { b[kCount] = 200; }),
        Changed("EntryStartsPastTheEnd",
                [](Bytes& b) { SetU32(b, kOffsetField, std::uint32_t(b.size() + 10)); }),
        Changed("EntryReachesPastTheEnd",
                [](Bytes& b) { SetU32(b, kSizeField, std::uint32_t(b.size() - kDib + 1)); }),
        Changed("EntrySizeZero", [](Bytes& b) { SetU32(b, kSizeField, 0); }),
        Changed("EntryOffsetHuge", [](Bytes& b) { SetU32(b, kOffsetField, 0xFFFFFFF0u); }),
        Changed("WidthDisagrees", [](Bytes& b) { b[kEntry] = 5; }),
        Changed("HeightNotDoubled", [](Bytes& b) { SetU32(b, kDib + 8, 2); }),
        Changed("TopDownDib", [](Bytes& b) { SetU32(b, kDib + 8, std::uint32_t(-4)); }),
        Changed("RleDib", [](Bytes& b) { SetU32(b, kDib + 16, 1); }),
        Changed("HeaderSizeGarbage", [](Bytes& b) { SetU32(b, kDib, 1000); }),
        Changed(
            "MaskCutOff",
            [](Bytes& b) {
              b.resize(b.size() - 4);
              SetU32(b, kSizeField, std::uint32_t(b.size() - kDib));
            },
            false),
        Changed(
            "ColourImageCutShort",
            [](Bytes& b) {
              b.resize(kDib + 40 + 4 + 3);
              SetU32(b, kSizeField, std::uint32_t(b.size() - kDib));
            },
            false),
        BrokenIconCase{"PngSizeDisagrees",
                       [] {
                         return IcoFile({{32, 32, SolidPng(16, 16, kRed)}});
                       }},
        BrokenIconCase{"PngDataBroken",
                       [] {
                         Bytes png = SolidPng(16, 16, kRed);
                         for (std::size_t i = 40; i < png.size() - 12; ++i) png[i] ^= 0x5A;
                         return IcoFile({{16, 16, png}});
                       },
                       false},
        BrokenIconCase{"PngChunkRunsPastTheEntry",
                       [] {
                         Bytes png = PngHead(16, 16);
                         Append(png, PngChunk("tEXt", Bytes(20, 'x'), 0, 0x7FFFFFFFu));
                         return IcoFile({{16, 16, png}});
                       },
                       false},
        BrokenIconCase{"PngWithoutEnd",
                       [] {
                         Bytes png = SolidPng(16, 16, kRed);
                         png.resize(png.size() - 12);
                         return IcoFile({{16, 16, png}});
                       },
                       false},
        BrokenIconCase{"PngCriticalChunkCrcWrong",
                       [] {
                         Bytes png = SolidPng(16, 16, kRed);
                         png.back() ^= 1;  // IEND's
                         return IcoFile({{16, 16, png}});
                       },
                       false},
        BrokenIconCase{"PngWithoutHeaderChunk",
                       [] {
                         Bytes png = SolidPng(16, 16, kRed);
                         png[12] = 'X';
                         return IcoFile({{16, 16, png}});
                       }},
        BrokenIconCase{"BrokenEntryBesideAGoodOne",
                       [] {
                         Bytes bad = SolidDib(16, 16, 8, kRed);
                         SetU32(bad, 4, 17);  // DIB width 17 under a directory width of 16
                         return IcoFile({{32, 32, SolidDib(32, 32, 32, kGreen)}, {16, 16, bad}});
                       }}),
    [](const testing::TestParamInfo<BrokenIconCase>& info) {
      return std::string(info.param.name);
    });

TEST(BrokenIcons, AThirtyTwoBitImageWithAlphaNeedsNoMask) {
  // Alpha alone decides, so a missing mask is no loss.
  const std::vector<std::vector<std::uint32_t>> pixels = {{0xFF102030u, 0x80FF0000u}};
  Bytes dib = IconDib(2, 1, 32, {}, pixels, {{0, 0}});
  dib.resize(dib.size() - 4);
  EXPECT_EQ(ColoursOf(ReadIcoBytes(IcoFile({{2, 1, dib}}))),
            (Grid{{MakeColour(0x10, 0x20, 0x30), MakeColour(255, 127, 127)}}));
  // Without alpha the mask is needed.
  Bytes opaque = IconDib(2, 1, 32, {}, {{0x102030u, 0xFF0000u}}, {{0, 0}});
  opaque.resize(opaque.size() - 4);
  EXPECT_EQ(ErrorOf([&] {
              ReadIcoBytes(IcoFile({{2, 1, opaque}}));
            }),
            picture_messages::kIconNotValid);
}

}  // namespace
