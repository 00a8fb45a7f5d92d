/*
 * Tests reading BMP files and bare DIBs by building the bytes in memory and comparing the decoded
 * colours with values worked out separately. A DibSpec describes a bitmap, the writer helpers turn
 * it into a file, a packed DIB or separate header and pixel bytes, and the reader's Raster is
 * checked pixel by pixel and row by row. Parameterised tables cover header layouts, bit fields,
 * RLE streams and malformed files; single tests cover colour tables and memory limits. Refusals
 * are compared by message, because "not valid" and "out of memory" must stay distinct.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"
#include "testutils/BmpWriter.h"
#include "testutils/ErrorOf.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

using Grid = std::vector<std::vector<Colour>>;  // expected colours, top row first

// Checks PixelAt and ReadRow against the same grid, since they are two ways to the same pixels.
// The top byte is masked off because only the three channels count. The grid needs at least one
// row, as the width is taken from expected[0]. A failed ASSERT leaves only this helper; the
// calling test goes on.
void ExpectColours(const Raster& raster, const Grid& expected) {
  ASSERT_EQ(raster.Height(), int(expected.size()));
  ASSERT_EQ(raster.Width(), int(expected[0].size()));
  std::vector<Colour> row(expected[0].size());
  for (int y = 0; y < raster.Height(); ++y) {
    raster.ReadRow(y, row.data());
    for (int x = 0; x < raster.Width(); ++x) {
      ASSERT_EQ(raster.PixelAt(x, y) & 0xFFFFFF, expected[y][x]) << "pixel " << x << "," << y;
      ASSERT_EQ(row[x] & 0xFFFFFF, expected[y][x]) << "row read " << x << "," << y;
    }
  }
}

Raster ReadBmpBytes(const Bytes& bytes, const ReadLimits& limits = {}) {
  return ReadBmp(MemorySource(bytes), limits);
}

// ---------------------------------------------------------------------------------------------
// Every header version with every bit depth it allows, bottom-up and top-down: a 5 x 3 picture
// of four colours whose channels are exact in 5 bits, so 16-bit pixels give the same colours.

constexpr Colour kBlack = MakeColour(0, 0, 0);
constexpr Colour kWhite = MakeColour(255, 255, 255);
// A 5-bit value v becomes v * 255 / 31, rounded: 16 gives 131.6, hence 132, and in kBlue below 1
// gives 8.2 and 8 gives 65.8, hence 8 and 66.
constexpr Colour kOrange = MakeColour(255, 132, 0);  // 5-bit 31, 16, 0
constexpr Colour kBlue = MakeColour(8, 66, 255);     // 5-bit 1, 8, 31
// Black and white come first because 1-bit bitmaps use only the first two entries. The order must
// match kFour555 below, since one index picks from both.
const std::vector<Colour> kFour = {kBlack, kWhite, kOrange, kBlue};
// The same four colours as 16-bit pixels, with red in bits 10 to 14, green in bits 5 to 9 and blue
// in bits 0 to 4.
const std::uint32_t kFour555[] = {0, 0x7FFF, (31u << 10) | (16u << 5),
                                  (1u << 10) | (8u << 5) | 31u};

struct LayoutCase {
  std::uint32_t header_size;
  unsigned bit_count;
  bool top_down;
};

// The result becomes part of a GoogleTest name, so it has to stay alphanumeric and differ between
// sizes. Of the sizes AllLayouts lists, only 124 reaches the default.
const char* HeaderName(std::uint32_t size) {
  switch (size) {
    case 12:
      return "Core";
    case 16:
      return "Os2Short";
    case 64:
      return "Os2";
    case 40:
      return "Info";
    case 52:
      return "V2";
    case 56:
      return "V3";
    case 108:
      return "V4";
    default:
      return "V5";
  }
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << HeaderName(c.header_size) << "_" << c.bit_count << "bit" << (c.top_down ? "_TopDown" : "");
}

// Gives 82 cases: three OS/2-style headers with four depths, bottom-up only, and five Windows
// headers with seven depths in both row orders.
std::vector<LayoutCase> AllLayouts() {
  std::vector<LayoutCase> cases;
  for (std::uint32_t size : {12u, 16u, 64u}) {
    for (unsigned bits : {1u, 4u, 8u, 24u}) cases.push_back({size, bits, false});
  }
  for (std::uint32_t size : {40u, 52u, 56u, 108u, 124u}) {
    for (unsigned bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
      cases.push_back({size, bits, false});
      cases.push_back({size, bits, true});
    }
  }
  return cases;
}

class DibLayouts : public testing::TestWithParam<LayoutCase> {
 protected:
  // An odd width makes rows end inside a byte at 1, 2 and 4 bits (5, 10 and 20 bits), and at 24
  // bits a row of 15 bytes needs one byte of padding.
  static constexpr int kW = 5, kH = 3;

  unsigned Colours() const { return GetParam().bit_count == 1 ? 2 : 4; }
  // Each row is the one above moved by one place. With four colours the three rows start with
  // indices 0, 1 and 2, so a flipped or shifted row shows up.
  unsigned IndexAt(int x, int y) const { return unsigned(x + y) % Colours(); }

  // Builds the bitmap for the current case. Pixels are written top row first in every case; the
  // sign of the height and the last argument of PackRows must agree on how they are stored.
  DibSpec Spec() const {
    const LayoutCase& c = GetParam();
    DibSpec s;
    s.header_size = c.header_size;
    s.width = kW;
    s.height = c.top_down ? -kH : kH;
    s.bit_count = c.bit_count;
    std::vector<std::vector<std::uint32_t>> rows(kH, std::vector<std::uint32_t>(kW));
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const unsigned i = IndexAt(x, y);
        const Colour colour = kFour[i];
        // A Colour keeps red in its low byte, while 24-bit and 32-bit pixel values have red in
        // bits 16 to 23, so the outer bytes change places: kOrange 0x0084FF becomes 0xFF8400.
        const std::uint32_t rgb =
            ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        switch (c.bit_count) {
          case 16:
            rows[y][x] = kFour555[i];
            break;
          case 24:
            rows[y][x] = rgb;
            break;
          case 32:
            rows[y][x] = rgb | 0xA5000000u;  // the fourth byte carries nothing
            break;
          default:
            rows[y][x] = i;
        }
      }
    }
    s.bits = PackRows(rows, int(c.bit_count), c.top_down);
    if (c.bit_count <= 8) {
      // Only the colours in use are written, so at 4 and 8 bits the table is shorter than the
      // depth allows and colours_used has to say so.
      s.palette.assign(kFour.begin(), kFour.begin() + Colours());
      // Headers without biClrUsed (core, OS/2 cut before it) always have a full table.
      if (c.header_size < 36) {
        // The filler colour is none of the four expected ones, so a wrong index shows up. At 4
        // bits this adds 12 entries, at 1 bit none.
        s.palette.resize(std::size_t{1} << c.bit_count, MakeColour(1, 2, 3));
      } else {
        s.colours_used = Colours();
      }
    }
    return s;
  }

  // Computed from the indices alone, not from the packed bytes, so the result does not depend on
  // depth or row order.
  Grid Expected() const {
    Grid g(kH, std::vector<Colour>(kW));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) g[y][x] = kFour[IndexAt(x, y)];
    return g;
  }

  // Indexed bitmaps stay indexed; 16-bit pixels take 24 bits.
  int ExpectedBitsPerPixel() const {
    const unsigned bits = GetParam().bit_count;
    return bits == 16 ? 24 : int(bits);
  }
};

TEST_P(DibLayouts, BmpFileGivesItsColoursInACompactRaster) {
  const Raster raster = ReadBmpBytes(BmpFile(Spec()));
  EXPECT_EQ(BitsPerPixel(raster.Format()), ExpectedBitsPerPixel());
  ExpectColours(raster, Expected());
}

// Without a file header there is no data offset. In the packed form the decoder has to work out
// from the header and the colour table where the pixels begin; in the separate form they come from
// a source of their own.
TEST_P(DibLayouts, PackedAndSeparateDibsGiveTheSameColours) {
  const DibSpec s = Spec();
  const Bytes packed = PackedDib(s);
  ExpectColours(DecodePackedDib(MemorySource(packed)), Expected());
  const Bytes info = InfoBytes(s);
  ExpectColours(DecodeDib(MemorySource(info), MemorySource(s.bits)), Expected());
}

// The pixel bytes are removed, so success shows that the probe does not need them. For top-down
// cases the header holds -3, yet the probe must report a height of 3.
TEST_P(DibLayouts, ProbeGivesTheSizeFromTheHeadersAlone) {
  DibSpec s = Spec();
  s.bits.clear();
  EXPECT_EQ(ProbeBmpSize(MemorySource(BmpFile(s))), (PictureSize{kW, kH}));
}

// Reuses PrintTo for the test names, which gives for example Info_8bit_TopDown. GoogleTest
// requires the names to be unique, so header, depth and direction must all be part of them.
INSTANTIATE_TEST_SUITE_P(AllHeadersAndDepths, DibLayouts, testing::ValuesIn(AllLayouts()),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

// ---------------------------------------------------------------------------------------------
// Bit fields: where the masks are, and how a channel of any width comes to 8 bits. Expected
// channels are round(v * 255 / (2^bits - 1)), worked out by hand.

struct BitFieldCase {
  const char* name;
  std::uint32_t header_size;
  unsigned bit_count;
  std::uint32_t compression;
  // In the order red, green, blue, alpha. An alpha mask must not affect the resulting colour.
  std::array<std::uint32_t, 4> masks;
  // How many masks are written between the header and what follows it. It is 0 when there are none
  // or when the header itself has room for them, as from 52 bytes up.
  int masks_after;
  std::uint32_t pixel;
  Colour expected;
};

void PrintTo(const BitFieldCase& c, std::ostream* os) { *os << c.name; }

class BitFields : public testing::TestWithParam<BitFieldCase> {};

// The size is left at DibSpec's default, which has to be 1 x 1 to match the single packed pixel
// and the single expected colour.
TEST_P(BitFields, ScaleEachChannelToEightBits) {
  const BitFieldCase& c = GetParam();
  DibSpec s;
  s.header_size = c.header_size;
  s.bit_count = c.bit_count;
  s.compression = c.compression;
  s.masks = c.masks;
  s.masks_after = c.masks_after;
  s.bits = PackRows({{c.pixel}}, int(c.bit_count));
  ExpectColours(ReadBmpBytes(BmpFile(s)), {{c.expected}});
}

// The compression codes of the BMP format: plain pixels, three masks, and three masks plus alpha.
constexpr std::uint32_t kRgb = 0, kBitFieldsCompression = 3, kAlphaBitFields = 6;

// Rgb231 has channels of 2, 3 and 1 bits: 1 of 3 gives 85, 3 of 7 gives 109.3 and so 109, and 1 of
// 1 gives 255. Rgb111110RoundsToNearest takes 1690 of 2047, which is 210.53 and must become 211,
// not 210. WholePixelOneChannel takes 2^31 of 2^32 - 1, just over 127.5 and so 128; that product
// with 255 no longer fits in 32 bits. Its empty green and blue masks must give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitFields,
    testing::Values(
        BitFieldCase{"Rgb555TopBitIgnored", 40, 16, kRgb, {}, 0, 0xFFFF, MakeColour(255, 255, 255)},
        BitFieldCase{
            "Rgb555", 40, 16, kRgb, {}, 0, (31u << 10) | (16u << 5) | 1u, MakeColour(255, 132, 8)},
        BitFieldCase{"Rgb565MasksAfterHeader",
                     40,
                     16,
                     kBitFieldsCompression,
                     {0xF800, 0x07E0, 0x001F, 0},
                     3,
                     (31u << 11) | (32u << 5),
                     MakeColour(255, 130, 0)},
        BitFieldCase{"Rgb565MasksInV2Header",
                     52,
                     16,
                     kBitFieldsCompression,
                     {0xF800, 0x07E0, 0x001F, 0},
                     0,
                     (31u << 11) | (32u << 5),
                     MakeColour(255, 130, 0)},
        BitFieldCase{"Argb4444InV5HeaderAlphaIgnored",
                     124,
                     16,
                     kBitFieldsCompression,
                     {0x0F00, 0x00F0, 0x000F, 0xF000},
                     0,
                     0x3F84,
                     MakeColour(255, 136, 68)},
        BitFieldCase{"Rgb231",
                     40,
                     16,
                     kBitFieldsCompression,
                     {0x30, 0x0E, 0x01, 0},
                     3,
                     (1u << 4) | (3u << 1) | 1u,
                     MakeColour(85, 109, 255)},
        BitFieldCase{"Rgb32FourthByteIgnored",
                     40,
                     32,
                     kRgb,
                     {},
                     0,
                     0xAB123456,
                     MakeColour(0x12, 0x34, 0x56)},
        BitFieldCase{"Bgr32ReversedChannels",
                     40,
                     32,
                     kBitFieldsCompression,
                     {0x0000FF, 0x00FF00, 0xFF0000, 0},
                     3,
                     0x00563412,
                     MakeColour(0x12, 0x34, 0x56)},
        BitFieldCase{"Rgb101010",
                     40,
                     32,
                     kBitFieldsCompression,
                     {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
                     3,
                     (1023u << 20) | (512u << 10),
                     MakeColour(255, 128, 0)},
        BitFieldCase{"Rgb111110RoundsToNearest",
                     40,
                     32,
                     kBitFieldsCompression,
                     {0xFFE00000, 0x001FFC00, 0x000003FF, 0},
                     3,
                     (1690u << 21) | 1023u,
                     MakeColour(211, 0, 255)},
        BitFieldCase{"Rgb7187WideGreen",
                     40,
                     32,
                     kBitFieldsCompression,
                     {0xFE000000, 0x01FFFF80, 0x0000007F, 0},
                     3,
                     (127u << 25) | (0x20000u << 7) | 1u,
                     MakeColour(255, 128, 2)},
        BitFieldCase{"WholePixelOneChannel",
                     40,
                     32,
                     kBitFieldsCompression,
                     {0xFFFFFFFF, 0, 0, 0},
                     3,
                     0x80000000,
                     MakeColour(128, 0, 0)},
        BitFieldCase{"AlphaBitFieldsFourMasksAfterHeader",
                     40,
                     32,
                     kAlphaBitFields,
                     {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                     4,
                     0x7F102030,
                     MakeColour(0x10, 0x20, 0x30)},
        BitFieldCase{"V3HeaderWithAlphaMask",
                     56,
                     32,
                     kBitFieldsCompression,
                     {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
                     0,
                     0x30201080,
                     MakeColour(0x10, 0x20, 0x30)}),
    [](const testing::TestParamInfo<BitFieldCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// RLE: encoded and absolute runs, the three escapes, skipped pixels and cut runs.

constexpr Colour kPurple = MakeColour(255, 0, 128);  // palette entry 0: what skipped pixels get
// Index 0 has a colour of its own, so pixels that a stream skips can be told from drawn ones and
// from black.
const std::vector<Colour> kRlePalette = {kPurple, MakeColour(255, 0, 0), MakeColour(0, 255, 0),
                                         MakeColour(0, 0, 255)};

// Builds a bottom-up RLE bitmap. Compression 1 goes with 8 bits and 2 with 4 bits, and other
// pairings are refused.
DibSpec RleSpec(unsigned bits, int width, int height, Bytes stream) {
  DibSpec s;
  s.width = width;
  s.height = height;
  s.bit_count = bits;
  s.compression = bits == 8 ? 1 : 2;
  s.palette = kRlePalette;
  s.colours_used = 4;
  // Has to be read before the next line moves the stream away.
  s.image_size = std::uint32_t(stream.size());
  s.bits = std::move(stream);
  return s;
}

// Takes palette indices with the top row first, whereas the streams below draw from the bottom row
// up.
Grid FromIndices(const std::vector<std::vector<int>>& indices) {
  Grid g;
  for (const auto& row : indices) {
    g.emplace_back();
    for (int i : row) g.back().push_back(kRlePalette[std::size_t(i)]);
  }
  return g;
}

// After the first end of line the position is column 0 of row 1, counted from the bottom, so the
// delta leads to column 2 of row 2. The four 3s then fill that row exactly, and the end of line
// after them must move up one row, not two. The run of nine fills row 3 with six pixels and drops
// the other three.
TEST(Rle8, DrawsRunsAndLeavesSkippedPixelsAtPaletteEntryZero) {
  const Bytes stream = {0x02, 1,    0x00, 3,
                        2,    3,    2,    0x00,  // bottom row: two 1s, absolute 2 3 2 (padded)
                        0x00, 0x00,              // end of line: the last pixel is skipped
                        0x00, 0x02, 2,    1,     // delta: right 2, up 1 (row 1 skipped)
                        0x04, 3,    0x00, 0x00,  // four 3s, end of line
                        0x09, 2,                 // a run of nine is cut at the edge, not wrapped
                        0x00, 0x01};             // end of bitmap: the top row is skipped
  const Raster raster = ReadBmpBytes(BmpFile(RleSpec(8, 6, 5, stream)));
  EXPECT_EQ(raster.Format(), RasterFormat::Indexed8);
  ExpectColours(raster, FromIndices({{0, 0, 0, 0, 0, 0},
                                     {2, 2, 2, 2, 2, 2},
                                     {0, 0, 3, 3, 3, 3},
                                     {0, 0, 0, 0, 0, 0},
                                     {1, 1, 2, 3, 2, 0}}));
}

// An encoded run repeats the two nibbles of its byte in turn, so five pixels of 0x12 are 1 2 1 2
// 1. The absolute run of five starts at column 3 and only three pixels fit. Its three data bytes
// and the padding byte must still be consumed, or the escapes after it would be read from the
// wrong place.
TEST(Rle4, AlternatesTheNibblesOfARunAndCutsAbsoluteRunsAtTheEdge) {
  const Bytes stream = {0x05, 0x12, 0x00, 0x00,              // 1 2 1 2 1, end of line
                        0x00, 0x03, 0x23, 0x10,              // absolute 2 3 1
                        0x00, 0x05, 0x12, 0x31, 0x20, 0x00,  // absolute 1 2 3 1 2: the last two cut
                        0x00, 0x00, 0x00, 0x01};             // end of line, end of bitmap
  const Raster raster = ReadBmpBytes(BmpFile(RleSpec(4, 6, 3, stream)));
  EXPECT_EQ(raster.Format(), RasterFormat::Indexed4);
  ExpectColours(raster, FromIndices({{0, 0, 0, 0, 0, 0}, {2, 3, 1, 1, 2, 3}, {1, 2, 1, 2, 1, 0}}));
}

struct RleEndCase {
  const char* name;
  Bytes stream;              // for a 2 x 2 RLE8 picture
  // Any other value is written as the header's image size, which lets a case contradict the real
  // length of the stream.
  std::uint32_t image_size;  // 0: the stream's length
  bool whole;
};

void PrintTo(const RleEndCase& c, std::ostream* os) { *os << c.name; }

class RleStreamEnds : public testing::TestWithParam<RleEndCase> {};

// A refused file yields the text of its error and an accepted one yields "(loaded)", so a single
// comparison covers both results.
TEST_P(RleStreamEnds, AcceptOnlyAStreamThatCoversThePicture) {
  const RleEndCase& c = GetParam();
  DibSpec s = RleSpec(8, 2, 2, c.stream);
  if (c.image_size != 0) s.image_size = c.image_size;
  const std::string error = ErrorOf([&] { ReadBmpBytes(BmpFile(s)); });
  EXPECT_EQ(error, c.whole ? "(loaded)" : picture_messages::kBitmapNotValid);
}

// A stream counts as whole if it says so or if it has reached the end of the picture. EndOfBitmap
// draws only the bottom row and is accepted, as is LastPixelOfTheTopRow, which has no end marker
// but leaves no pixel open. StopsMidPicture has neither. SizeImageCutsTheStream keeps 4 of 8
// bytes, just the bottom row and its end of line, so it is refused, while a size beyond the file's
// end gives way to the bytes present.
INSTANTIATE_TEST_SUITE_P(
    Cases, RleStreamEnds,
    testing::Values(
        RleEndCase{"EndOfBitmap", {0x02, 1, 0x00, 0x01}, 0, true},
        RleEndCase{"EndOfLineAfterTheTopRow", {0x02, 1, 0x00, 0x00, 0x02, 2, 0x00, 0x00}, 0, true},
        RleEndCase{"LastPixelOfTheTopRow", {0x02, 1, 0x00, 0x00, 0x02, 2}, 0, true},
        RleEndCase{"DeltaPastTheTop", {0x00, 0x02, 0, 9}, 0, true},
        RleEndCase{"StopsMidPicture", {0x02, 1, 0x00, 0x00, 0x01, 2}, 0, false},
        RleEndCase{"StopsInsideADelta", {0x00, 0x02, 1}, 0, false},
        RleEndCase{"AbsoluteRunCutShort", {0x00, 0x03, 1, 2}, 0, false},
        RleEndCase{"Empty", {}, 0, false},
        RleEndCase{"SizeImageCutsTheStream", {0x02, 1, 0x00, 0x00, 0x02, 2, 0x00, 0x01}, 4, false},
        RleEndCase{"SizeImageBeyondTheFileIsIgnored", {0x02, 1, 0x00, 0x01}, 1000, true}),
    [](const testing::TestParamInfo<RleEndCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Colour tables shorter or longer than the bit depth allows, and where they end.

TEST(ColourTable, EntriesTheTableLacksAreBlack) {
  // The table has two entries while 8-bit pixels can name 256. Index 2 lies just past the table
  // and 255 is the largest index possible; neither may read outside it.
  DibSpec s;
  s.width = 4;
  s.bit_count = 8;
  s.palette = {kOrange, kBlue};
  s.colours_used = 2;
  s.bits = PackRows({{0, 1, 2, 255}}, 8);
  ExpectColours(ReadBmpBytes(BmpFile(s)), {{kOrange, kBlue, kBlack, kBlack}});
}

TEST(ColourTable, ACoreTableEndsWhereThePixelDataBegins) {
  // BITMAPCOREHEADER has no colour count: the table is 256 entries long unless the data
  // offset cuts it short.
  DibSpec s;
  s.header_size = 12;
  s.width = 4;
  s.bit_count = 8;
  s.palette = {kOrange, kBlue, kWhite};
  // Index 3 is the first one without an entry. It must come out black rather than take its colour
  // from the pixel bytes that follow the table.
  s.bits = PackRows({{0, 1, 2, 3}}, 8);
  ExpectColours(ReadBmpBytes(BmpFile(s)), {{kOrange, kBlue, kWhite, kBlack}});
}

TEST(ColourTable, TablesLongerThanTheDepthAndAGapBeforeTheDataAreRead) {
  DibSpec s;
  s.width = 2;
  s.bit_count = 8;
  s.palette.assign(300, kBlue);
  // Entry 255 is the last that an 8-bit pixel can name. Giving it a colour of its own shows that
  // the table is read right up to there, although 300 entries are declared.
  s.palette[255] = kOrange;
  s.colours_used = 300;
  s.bits = PackRows({{0, 255}}, 8);
  // The gap of 37 bytes means that the pixels can be found only through the data offset in the
  // file header, not by adding up the header and table sizes.
  ExpectColours(ReadBmpBytes(BmpFile(s, /*gap=*/37)), {{kBlue, kOrange}});
}

TEST(ColourTable, AnAbsurdColourCountReadsOnlyWhatLiesBeforeTheData) {
  DibSpec s;
  s.width = 2;
  s.bit_count = 4;
  s.palette = {kOrange, kBlue};
  // At four bytes an entry this count comes to almost 16 GiB and does not fit in 32 bits, so it
  // must be bounded before it is used as a size.
  s.colours_used = 0xFFFFFFFF;
  s.bits = PackRows({{1, 0}}, 4);
  ExpectColours(ReadBmpBytes(BmpFile(s)), {{kBlue, kOrange}});
  // A packed DIB has no data offset: its data lies behind the whole declared table.
  EXPECT_EQ(ErrorOf([&] { DecodePackedDib(MemorySource(PackedDib(s))); }),
            picture_messages::kBitmapNotValid);
}

// A 24-bit pixel needs no colour table, but its length still matters: in the packed DIB the pixels
// start 1024 bytes later because of the 256 entries.
TEST(ColourTable, TrueColourBitmapsSkipTheirTable) {
  DibSpec s;
  s.width = 1;
  s.bit_count = 24;
  s.palette.assign(256, kBlue);
  s.colours_used = 256;
  s.bits = PackRows({{0x102030}}, 24);
  ExpectColours(ReadBmpBytes(BmpFile(s)), {{MakeColour(0x10, 0x20, 0x30)}});
  ExpectColours(DecodePackedDib(MemorySource(PackedDib(s))), {{MakeColour(0x10, 0x20, 0x30)}});
}

// ---------------------------------------------------------------------------------------------
// Hostile and broken files: each is refused as not valid, before any large allocation (the
// budget below would turn an attempt into "Out of memory").

DibSpec SmallBitmap() {
  // Must itself be a valid bitmap. The cases below each start from it, so a refusal can be put
  // down to the change they make.
  DibSpec s;
  s.width = 4;
  s.height = 2;
  s.bit_count = 8;
  s.palette = kFour;
  s.colours_used = 4;
  s.bits = PackRows({{0, 1, 2, 3}, {3, 2, 1, 0}}, 8);
  return s;
}

struct HostileCase {
  const char* name;
  // A function rather than finished bytes, so the file is built when its test runs and not while
  // the table is set up.
  std::function<Bytes()> file;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileBitmaps : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileBitmaps, AreNotValid) {
  const Bytes file = GetParam().file();
  ReadLimits small;
  small.max_raster_bytes = 1 << 20;
  EXPECT_EQ(ErrorOf([&] { ReadBmpBytes(file, small); }), picture_messages::kBitmapNotValid);
}

// Changes the description before the file is written, so BmpFile lays out its bytes from the
// changed values. The inner lambda copies change because the parameter is gone by the time the
// case runs.
HostileCase Changed(const char* name, std::function<void(DibSpec&)> change) {
  return {name, [change] {
            DibSpec s = SmallBitmap();
            change(s);
            return BmpFile(s);
          }};
}

// Changes the finished bytes instead, for damage that a description cannot express, such as a
// short file or an offset that disagrees with the contents.
HostileCase Mangled(const char* name, std::function<void(Bytes&)> change) {
  return {name, [change] {
            Bytes b = BmpFile(SmallBitmap());
            change(b);
            return b;
          }};
}

// The file header takes 14 bytes, and the info header behind it begins with its own size.
constexpr std::size_t kHeaderAt = 14;

// Offset 10 in the file header holds the data offset; 20 points into the info header, which runs
// from byte 14 to 53. HeightMostNegative uses -2^31, which has no positive counterpart in 32 bits,
// so its range has to be checked before the sign is dropped. In the 64-byte OS/2 header
// compressions 3 and 4 stand for Huffman and RLE24, not for bit fields and JPEG, so the meaning of
// a code depends on the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBitmaps,
    testing::Values(
        Mangled("NotBM", [](Bytes& b) { b[1] = 'A'; }),
        Mangled("ShorterThanTheFileHeader", [](Bytes& b) { b.resize(10); }),
        Mangled("CutInsideTheInfoHeader", [](Bytes& b) { b.resize(30); }),
        Mangled("CutInsideThePixelData", [](Bytes& b) { b.pop_back(); }),
        Mangled("HeaderSize66", [](Bytes& b) { SetU32(b, kHeaderAt, 66); }),
        Mangled("HeaderSize0", [](Bytes& b) { SetU32(b, kHeaderAt, 0); }),
        Mangled("HeaderSizeHuge", [](Bytes& b) { SetU32(b, kHeaderAt, 0xFFFFFFF0); }),
        Mangled("DataOffsetInsideTheHeader", [](Bytes& b) { SetU32(b, 10, 20); }),
        Mangled("DataOffsetPastTheEnd",
                [](Bytes& b) { SetU32(b, 10, std::uint32_t(b.size() + 1)); }),
        Changed("WidthZero", [](DibSpec& s) { s.width = 0; }),
        Changed("WidthNegative", [](DibSpec& s) { s.width = -4; }),
        Changed("Width65536", [](DibSpec& s) { s.width = 65536; }),
        Changed("HeightZero", [](DibSpec& s) { s.height = 0; }),
        Changed("Height65536", [](DibSpec& s) { s.height = 65536; }),
        Changed("HeightMinus65536", [](DibSpec& s) { s.height = -65536; }),
        Changed("HeightMostNegative",
                [](DibSpec& s) { s.height = std::numeric_limits<std::int32_t>::min(); }),
        Changed("Planes2", [](DibSpec& s) { s.planes = 2; }),
        Changed("BitCount0", [](DibSpec& s) { s.bit_count = 0; }),
        Changed("BitCount3", [](DibSpec& s) { s.bit_count = 3; }),
        Changed("BitCount64", [](DibSpec& s) { s.bit_count = 64; }),
        Changed("CoreHeader32Bit", [](DibSpec& s) { s.header_size = 12, s.bit_count = 32; }),
        Changed("Jpeg", [](DibSpec& s) { s.compression = 4; }),
        Changed("Png", [](DibSpec& s) { s.compression = 5; }),
        Changed("Compression7", [](DibSpec& s) { s.compression = 7; }),
        Changed("Cmyk", [](DibSpec& s) { s.compression = 11; }),
        Changed("Rle8At4Bits", [](DibSpec& s) { s.compression = 1, s.bit_count = 4; }),
        Changed("Rle4At8Bits", [](DibSpec& s) { s.compression = 2; }),
        Changed("RleTopDown", [](DibSpec& s) { s.compression = 1, s.height = -2; }),
        Changed("BitFieldsAt24Bits",
                [](DibSpec& s) { s.compression = 3, s.bit_count = 24, s.masks_after = 3; }),
        Changed("BitFieldsAt8Bits", [](DibSpec& s) { s.compression = 3, s.masks_after = 3; }),
        Changed("Os2Huffman", [](DibSpec& s) { s.header_size = 64, s.compression = 3; }),
        Changed("Os2Rle24", [](DibSpec& s) { s.header_size = 64, s.compression = 4; }),
        Changed("MaskWithAHole",
                [](DibSpec& s) {
                  // The red mask has two separate groups of four bits with green lying between
                  // them. The masks do not overlap, so the hole itself must be the reason for the
                  // refusal.
                  s.bit_count = 16, s.compression = 3, s.masks = {0x0F0F, 0x00F0, 0, 0},
                  s.masks_after = 3;
                }),
        Changed("MaskWiderThanThePixel",
                [](DibSpec& s) {
                  // The red mask reaches bit 16, while a 16-bit pixel ends at bit 15.
                  s.bit_count = 16, s.compression = 3, s.masks = {0x1F000, 0x00F0, 0x000F, 0},
                  s.masks_after = 3;
                }),
        Changed("MasksCutOff",
                [](DibSpec& s) {
                  // Without a palette or pixels nothing follows the header, which is where the
                  // three masks would have to stand.
                  s.bit_count = 16, s.compression = 3, s.palette.clear(), s.bits.clear();
                }),
        // Twelve gigabytes of pixels claimed by a few bytes: refused for the missing data,
        // never attempted.
        Changed("HugeUncompressedPictureFromATinyFile",
                [](DibSpec& s) {
                  // A row takes 196605 bytes, padded to 196608, and 65535 rows come to 12884705280
                  // bytes. The missing data must be noticed before the 1 MiB budget is consulted,
                  // or the message would be "out of memory".
                  s.width = 65535, s.height = 65535, s.bit_count = 24, s.palette.clear();
                })),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(HostileBitmaps, EveryCutOfAFileIsRefusedCleanly) {
  // The RLE picture leaves the end of its top row undrawn on purpose. With six pixels there, the
  // file without its last two bytes would already cover the picture and be accepted.
  for (const Bytes& whole :
       {BmpFile(SmallBitmap()),
        BmpFile(RleSpec(8, 6, 2, {0x06, 1, 0x00, 0x00, 0x03, 2, 0x00, 0x01}))}) {
    // Starts with the empty file and stops one byte short of the whole one, which is valid.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      EXPECT_EQ(ErrorOf([&] { ReadBmpBytes(cut); }), picture_messages::kBitmapNotValid)
          << "cut at " << n;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Memory: what a header may describe against what the machine, or the caller, allows.

TEST(MemoryBudget, ARasterAboveTheBudgetIsOutOfMemory) {
  // Two bytes of RLE legally describe the largest picture: refused for its size, not its form.
  const Bytes file = BmpFile(RleSpec(8, 65535, 65535, {0x00, 0x01}));
  ReadLimits limits;
  limits.max_raster_bytes = 64 << 20;
  // At one byte a pixel the raster needs about 4 GiB against a budget of 64 MiB. The form is
  // legal, so the message must not be the one for invalid files.
  EXPECT_EQ(ErrorOf([&] { ReadBmpBytes(file, limits); }), picture_messages::kOutOfMemory);
  // The probe reads only the size and allocates no raster, so the same file still gives an answer.
  EXPECT_EQ(ProbeBmpSize(MemorySource(file)), (PictureSize{65535, 65535}));
}

TEST(MemoryBudget, ATinyRleFileMayDescribeALargePicture) {
  // The stream moves up 255 rows, draws three pixels of index 1 and ends. The raster takes 400
  // million bytes, which the default limits have to allow.
  const Bytes file = BmpFile(RleSpec(8, 20000, 20000, {0x00, 0x02, 0, 255, 0x03, 1, 0x00, 0x01}));
  const Raster raster = ReadBmpBytes(file);
  ASSERT_EQ(raster.Width(), 20000);
  EXPECT_EQ(raster.PixelAt(0, 0), kPurple);
  EXPECT_EQ(raster.PixelAt(19999, 19999), kPurple);
  // Row 255 from the bottom is y = 19744 from the top. Column 2 is the last pixel of the run, and
  // column 3, checked next, is the first one skipped.
  EXPECT_EQ(raster.PixelAt(2, 20000 - 1 - 255), kRlePalette[1]);
  EXPECT_EQ(raster.PixelAt(3, 20000 - 1 - 255), kPurple);
}

// ---------------------------------------------------------------------------------------------
// Rows read in bulk from a file land in order, whichever way the file runs and however the
// reads are grouped (short rows share a read, long rows have one each, top-down rows are read
// in large blocks, 16-bit rows are converted on the way).

struct BulkCase {
  const char* name;
  int width;
  int height;
  unsigned bit_count;
  bool top_down;
};

void PrintTo(const BulkCase& c, std::ostream* os) { *os << c.name; }

class BulkRows : public testing::TestWithParam<BulkCase> {};

TEST_P(BulkRows, LandInOrderFromAFile) {
  const BulkCase& c = GetParam();
  // Each pixel's colour names its place: red and green the row, blue the column.
  const auto colour_at = [](int x, int y) {
    // Red takes bits 3 to 7 of the row number and green bits 8 to 12: row 1000 gives 232 and 24.
    // The low three bits of each channel stay 0, so the 16-bit case loses nothing when it packs
    // them into five bits.
    return MakeColour(unsigned(y) & 0xF8, (unsigned(y) >> 5) & 0xF8, unsigned(x) & 0xF8);
  };
  std::vector<std::vector<std::uint32_t>> rows(std::size_t(c.height),
                                               std::vector<std::uint32_t>(std::size_t(c.width)));
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const Colour k = colour_at(x, y);
      const unsigned r = k & 0xFF, g = (k >> 8) & 0xFF, b = (k >> 16) & 0xFF;
      // For 16 bits each channel drops its three zero bits and is packed as 5-5-5 with red on top.
      // At 24 and 32 bits the pixel value is the same number.
      rows[y][x] = c.bit_count == 16 ? ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                                     : (r << 16) | (g << 8) | b;
    }
  }
  DibSpec s;
  s.width = c.width;
  s.height = c.top_down ? -c.height : c.height;
  s.bit_count = c.bit_count;
  s.bits = PackRows(rows, int(c.bit_count), c.top_down);
  // Declared before the raster and therefore destroyed after it, so the directory lasts as long as
  // anything read from it.
  TempDir dir;
  const std::string path = dir.File("bulk.bmp");
  WriteBytes(path, BmpFile(s));
  // Reads from a real file, while the other tests in this suite read from memory, because the
  // grouping of reads is what is at stake.
  const Raster raster = ReadBmp(FileSource(path));
  ASSERT_EQ(raster.Height(), c.height);
  std::vector<Colour> row(std::size_t(c.width));
  for (int y = 0; y < c.height; ++y) {
    raster.ReadRow(y, row.data());
    for (int x = 0; x < c.width; ++x) {
      // Channels that are multiples of 8 are exact in 5 bits only up to 248: scale back.
      Colour expected = colour_at(x, y);
      if (c.bit_count == 16) {
        // Adding 15 before dividing by 31 rounds to the nearest value: 128 is 16 in five bits, and
        // (16 * 255 + 15) / 31 gives 132; 248 is 31 and gives 255.
        const auto five = [](unsigned v) { return ((v >> 3) * 255 + 15) / 31; };
        expected = MakeColour(five(expected & 0xFF), five((expected >> 8) & 0xFF),
                              five((expected >> 16) & 0xFF));
      }
      ASSERT_EQ(row[x] & 0xFFFFFF, expected) << x << "," << y;
    }
  }
}

// The sizes make rows of 300 and 6000 bytes for the short and long cases, and 9000000 bytes of
// pixels for the top-down one. The 16-bit rows grow from 600 bytes in the file to 900 in a 24-bit
// raster, so they cannot be read straight into place.
INSTANTIATE_TEST_SUITE_P(Cases, BulkRows,
                         testing::Values(BulkCase{"ShortRowsBottomUp", 100, 2000, 24, false},
                                         BulkCase{"LongRowsBottomUp", 2000, 300, 24, false},
                                         BulkCase{"TopDownInSeveralBlocks", 2000, 1500, 24, true},
                                         BulkCase{"Converted16BitRows", 300, 1000, 16, false},
                                         BulkCase{"Rgb32", 700, 700, 32, false}),
                         [](const testing::TestParamInfo<BulkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
