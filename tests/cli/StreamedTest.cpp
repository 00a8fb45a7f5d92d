// Two bitmaps compared a row at a time give what the window's measurement gives over the
// loaded pictures, in every depth and compression, bottom-up and top-down, at odd widths.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <iterator>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "BmpVariants.h"
#include "LibraryWriters.h"
#include "PngWriter.h"
#include "cli/CliRun.h"
#include "cli/StreamedComparison.h"
#include "cli/formats/ContentFormat.h"
#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"
#include "picture/Picture.h"
#include "testutils/TempDir.h"

namespace {

struct PairCase {
  Depth reference;
  Depth distorted;
  int width;
  int height;
  bool reference_top_down;
  bool distorted_top_down;
};

std::string CaseName(const PairCase& c) {
  return std::string(DepthName(c.reference)) + (c.reference_top_down ? "TopDown" : "") + "_" +
         DepthName(c.distorted) + (c.distorted_top_down ? "TopDown" : "") + "_" +
         std::to_string(c.width) + "x" + std::to_string(c.height);
}

class StreamedAgainstHeld : public testing::TestWithParam<PairCase> {};

TEST_P(StreamedAgainstHeld, GiveTheSameFigures) {
  const PairCase& c = GetParam();
  TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  WriteBytes(a, EncodeVariant(MakeVariant(c.reference, c.width, c.height, c.reference_top_down,
                                          unsigned(c.width * 31 + int(c.reference)))));
  WriteBytes(b, EncodeVariant(MakeVariant(c.distorted, c.width, c.height, c.distorted_top_down,
                                          unsigned(c.height * 17 + int(c.distorted)))));

  const Picture held_a = Picture::Load(a);
  const Picture held_b = Picture::Load(b);
  const PsnrOutcome window = MeasurePsnr(held_a.Pixels(), held_b.Pixels());
  ASSERT_EQ(window.kind, PsnrOutcome::Measured);
  const auto held = ComparePictures(held_a.Pixels(), held_b.Pixels());
  ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(held));
  const auto streamed = CompareStreamed(a, b);
  ASSERT_TRUE(streamed.has_value());
  ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(*streamed))
      << std::get<CliFailure>(*streamed).message;
  const auto& figures = std::get<ComparisonFigures>(*streamed);

  EXPECT_EQ(figures.sse, window.sse);
  EXPECT_EQ(figures.Psnr(), window.psnr);  // bit for bit
  EXPECT_EQ(FormatPsnr(figures.Psnr(), "."), FormatPsnr(window.psnr, "."));
  EXPECT_EQ(figures.width, std::uint64_t(window.width));
  EXPECT_EQ(figures.height, std::uint64_t(window.height));
  EXPECT_EQ(FiguresAsJson(figures, "."), FiguresAsJson(std::get<ComparisonFigures>(held), "."));
  EXPECT_GT(figures.sse, 1u) << "a pair that tells nothing";
}

std::vector<PairCase> AllPairs() {
  const Depth depths[] = {Depth::Pal1,   Depth::Pal2,     Depth::Pal4,  Depth::Pal8,
                          Depth::Rgb555, Depth::Bf565,    Depth::Rgb24, Depth::Rgb32,
                          Depth::Bf888,  Depth::Bf101010, Depth::Rle8,  Depth::Rle4};
  const int widths[] = {1, 3, 5, 7, 13, 33};
  std::vector<PairCase> cases;
  const int n = int(std::size(depths));
  for (int i = 0; i < n; ++i) {
    // Each depth against itself, its neighbour and one further off, in both row orders.
    for (const int step : {0, 1, 5}) {
      const int w = widths[(i + step) % std::size(widths)];
      const int h = 1 + (i * 3 + step) % 9;
      cases.push_back({depths[i], depths[(i + step) % n], w, h, step == 1, i % 2 == 0});
    }
  }
  // Pictures of several blocks of rows, which threads share out: 24 and 16 bits both compared
  // as bytes, a palette against bytes, and two depths compared as colours.
  cases.push_back({Depth::Rgb24, Depth::Rgb24, 1000, 150, false, true});
  cases.push_back({Depth::Rgb555, Depth::Rgb24, 777, 200, true, false});
  cases.push_back({Depth::Pal8, Depth::Bf565, 1500, 120, false, false});
  cases.push_back({Depth::Bf101010, Depth::Rgb32, 600, 250, false, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, StreamedAgainstHeld, testing::ValuesIn(AllPairs()),
                         [](const testing::TestParamInfo<PairCase>& info) {
                           return CaseName(info.param);
                         });

TEST(CompareStreamed, LeavesOtherFormatsToBeLoaded) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), EncodeBmp(TestPicture(2, 2), BmpLayout::Rgb24));
  // A WebP (by its first bytes) is decoded whole by its library.
  const char webp[] = "RIFF\x20\0\0\0WEBPVP8L\x14\0\0\0\x2f\x01\0\0";
  WriteBytes(dir.File("b.bmp"), std::vector<std::uint8_t>(webp, webp + sizeof webp - 1));
  EXPECT_FALSE(CompareStreamed(dir.File("a.bmp"), dir.File("b.bmp")).has_value());
}

// A netpbm file of random samples: `kind` is the magic number's digit (7 for PAM with
// `tuple`), plain kinds written as text.
std::vector<std::uint8_t> Netpbm(int kind, int w, int h, unsigned maxval, unsigned seed,
                                 const std::string& tuple = "") {
  std::mt19937 random(seed);
  const int family = kind == 7 ? 3 : (kind - 1) % 3;  // 0 PBM, 1 PGM, 2 PPM, 3 PAM
  const int depth = family == 2                  ? 3
                    : family != 3                ? 1
                    : tuple == "RGB_ALPHA"       ? 4
                    : tuple == "RGB"             ? 3
                    : tuple == "GRAYSCALE_ALPHA" ? 2
                                                 : 1;
  // Written with a stream: GCC 12 warns wrongly about chains of string additions.
  std::ostringstream header;
  header << "P" << kind << "\n";
  if (kind == 7) {
    header << "WIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << depth << "\nMAXVAL " << maxval
           << "\nTUPLTYPE " << tuple << "\nENDHDR\n";
  } else {
    header << "# made by the test\n" << w << " " << h << "\n";
    if (family != 0) header << maxval << "\n";
  }
  const std::string text = header.str();
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const bool plain = kind <= 3;
  for (int y = 0; y < h; ++y) {
    if (family == 0 && !plain) {
      for (int x = 0; x < (w + 7) / 8; ++x) bytes.push_back(std::uint8_t(random()));
      continue;
    }
    for (int i = 0; i < w * depth; ++i) {
      const unsigned v = family == 0 ? random() % 2 : random() % (maxval + 1);
      if (plain) {
        std::string number = std::to_string(v);
        number += i % 7 == 6 ? '\n' : ' ';
        bytes.insert(bytes.end(), number.begin(), number.end());
      } else if (maxval > 255) {
        bytes.insert(bytes.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
      } else {
        bytes.push_back(std::uint8_t(v));
      }
    }
  }
  return bytes;
}

struct NetpbmPair {
  const char* name;
  std::vector<std::uint8_t> reference;
  std::vector<std::uint8_t> distorted;
  bool streams;
};

// The pair streams or not as it should; when it does, its figures are those of the loaded
// pictures, and not a pair of equal pictures.
void ExpectStreamedAsHeld(const NetpbmPair& p) {
  SCOPED_TRACE(p.name);
  TempDir dir;
  const std::string a = dir.File("a"), b = dir.File("b");
  WriteBytes(a, p.reference);
  WriteBytes(b, p.distorted);
  const auto streamed = CompareStreamed(a, b);
  ASSERT_EQ(streamed.has_value(), p.streams);
  if (!p.streams) return;
  ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(*streamed))
      << std::get<CliFailure>(*streamed).message;
  const Picture held_a = LoadByContent(a), held_b = LoadByContent(b);
  const auto held = ComparePictures(held_a.Pixels(), held_b.Pixels());
  const auto& figures = std::get<ComparisonFigures>(*streamed);
  EXPECT_EQ(FiguresAsJson(figures, "."), FiguresAsJson(std::get<ComparisonFigures>(held), "."));
  EXPECT_GT(figures.sse, 1u) << "a pair that tells nothing";
}

// Netpbm files stream too, raw ones in blocks of rows and in either order, plain ones from the
// top; their figures are those of the loaded pictures. A plain file (top down only) against an
// RLE bitmap (bottom up only) is loaded.
TEST(CompareStreamed, GivesNetpbmTheFiguresOfTheLoadedPicture) {
  const NetpbmPair pairs[] = {
      {"RawRgbInBlocks", Netpbm(6, 600, 300, 255, 1), Netpbm(6, 600, 300, 255, 2), true},
      {"Rgb16AgainstRgb8", Netpbm(6, 37, 23, 65535, 3), Netpbm(6, 37, 23, 255, 4), true},
      {"GreyAgainstRgb", Netpbm(5, 41, 9, 255, 5), Netpbm(6, 41, 9, 255, 6), true},
      {"Grey1000AgainstBits", Netpbm(5, 45, 30, 1000, 7), Netpbm(4, 45, 30, 1, 8), true},
      {"PamAlphas", Netpbm(7, 33, 12, 255, 9, "RGB_ALPHA"),
       Netpbm(7, 33, 12, 4095, 10, "GRAYSCALE_ALPHA"), true},
      {"PamBlackAndWhite", Netpbm(7, 20, 5, 1, 11, "BLACKANDWHITE"),
       Netpbm(7, 20, 5, 255, 12, "RGB"), true},
      {"PlainAgainstRaw", Netpbm(3, 19, 14, 200, 13), Netpbm(6, 19, 14, 255, 14), true},
      {"PlainBitsAgainstPlainGrey", Netpbm(1, 17, 6, 1, 15), Netpbm(2, 17, 6, 7, 16), true},
      {"RgbAgainstBitmapInBlocks", Netpbm(6, 700, 200, 255, 17),
       EncodeVariant(MakeVariant(Depth::Rgb24, 700, 200, false, 18)), true},
      {"RawAgainstRle", Netpbm(6, 13, 8, 255, 19),
       EncodeVariant(MakeVariant(Depth::Rle8, 13, 8, false, 20)), true},
      {"PlainAgainstRle", Netpbm(3, 13, 8, 255, 21),
       EncodeVariant(MakeVariant(Depth::Rle4, 13, 8, false, 22)), false},
  };
  for (const NetpbmPair& p : pairs) ExpectStreamedAsHeld(p);
}

// A sample above maxval, found only when its row is read, names the file it is in.
TEST(CompareStreamed, BlamesANetpbmSampleAboveMaxval) {
  TempDir dir;
  auto broken = Netpbm(5, 40, 400, 100, 23);
  broken.back() = 101;
  const auto good = Netpbm(5, 40, 400, 100, 24);
  for (const bool reference_broken : {true, false}) {
    const std::string a = dir.File("a.pgm"), b = dir.File("b.pgm");
    WriteBytes(a, reference_broken ? broken : good);
    WriteBytes(b, reference_broken ? good : broken);
    const auto streamed = CompareStreamed(a, b);
    ASSERT_TRUE(streamed.has_value());
    ASSERT_TRUE(std::holds_alternative<CliFailure>(*streamed));
    EXPECT_EQ(std::get<CliFailure>(*streamed).message,
              (reference_broken ? a : b) + ": Netpbm image is not valid");
    EXPECT_EQ(std::get<CliFailure>(*streamed).code, 3);
  }
}

TEST(CompareStreamed, MeasuresWiderThanTheWindowsMeasurementTakes) {
  // 70000 pixels wide: beyond the 65535 the window's measurement takes, with two rows of memory.
  TempDir dir;
  TestPicture white(70000, 2, MakeColour(255, 255, 255));
  TestPicture spotted = white;
  spotted.at(69999, 1) = 0;
  WriteBytes(dir.File("a.bmp"), EncodeBmp(white, BmpLayout::Rgb24));
  WriteBytes(dir.File("b.bmp"), EncodeBmp(spotted, BmpLayout::Rgb24, true));
  CliOptions options;
  options.json = true;
  options.reference = dir.File("a.bmp");
  options.distorted = dir.File("b.bmp");
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(options, out, err, "."), 0) << err.str();
  // Luminance 254 against 0 at one pixel of 140000: 10 log10(65025 x 140000 / 64516).
  EXPECT_NE(out.str().find("\"text\": \"51.5\", \"sse\": 64516, \"width\": 70000, \"height\": 2"),
            std::string::npos)
      << out.str();
  const Picture held = Picture::Load(dir.File("a.bmp"));
  EXPECT_EQ(MeasurePsnr(held.Pixels(), held.Pixels()).kind, PsnrOutcome::TooLarge);
}

// Non-interlaced PNGs stream too, beside bitmaps of any order (but an RLE bitmap, which only
// goes from the bottom, against a PNG, which only goes from the top, is loaded).
TEST(CompareStreamed, GivesAPngTheFiguresOfTheLoadedPicture) {
  TempDir dir;
  const int w = 5, h = 3;
  std::vector<std::uint8_t> rgb16, grey_alpha;
  std::mt19937 random(9);
  for (int i = 0; i < w * h; ++i) {
    for (int k = 0; k < 3; ++k) {
      const auto v = std::uint16_t(random());
      rgb16.insert(rgb16.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    }
    grey_alpha.insert(grey_alpha.end(), {std::uint8_t(random()), std::uint8_t(random())});
  }
  WriteBytes(dir.File("rgb16"), Png(w, h, 2, 16, rgb16));
  WriteBytes(dir.File("ga8"), Png(w, h, 4, 8, grey_alpha));
  WriteBytes(dir.File("bmp"), EncodeVariant(MakeVariant(Depth::Rgb24, w, h, false, 5)));
  WriteBytes(dir.File("topdown"), EncodeVariant(MakeVariant(Depth::Pal4, w, h, true, 6)));
  WriteBytes(dir.File("rle"), EncodeVariant(MakeVariant(Depth::Rle8, w, h, false, 7)));
  const auto interlaced = Png(w, h, 4, 8, grey_alpha, {}, {}, true);
  if (!interlaced.empty()) WriteBytes(dir.File("interlaced"), interlaced);
  struct Pair {
    const char* a;
    const char* b;
    bool streams;
  };
  for (const Pair& p :
       {Pair{"rgb16", "ga8", true}, Pair{"bmp", "rgb16", true}, Pair{"ga8", "topdown", true},
        Pair{"rle", "ga8", false}, Pair{"interlaced", "bmp", false}}) {
    if (std::string(p.a) == "interlaced" && interlaced.empty()) continue;
    const auto streamed = CompareStreamed(dir.File(p.a), dir.File(p.b));
    ASSERT_EQ(streamed.has_value(), p.streams) << p.a << " " << p.b;
    const Picture a = LoadByContent(dir.File(p.a)), b = LoadByContent(dir.File(p.b));
    const auto held = ComparePictures(a.Pixels(), b.Pixels());
    if (!p.streams) continue;
    ASSERT_TRUE(std::holds_alternative<ComparisonFigures>(*streamed)) << p.a << " " << p.b;
    EXPECT_EQ(FiguresAsJson(std::get<ComparisonFigures>(*streamed), "."),
              FiguresAsJson(std::get<ComparisonFigures>(held), "."))
        << p.a << " " << p.b;
  }
}

struct BrokenCase {
  const char* name;
  std::vector<std::uint8_t> reference;
  std::vector<std::uint8_t> distorted;
  bool reference_blamed;
  const char* message;
};

std::vector<std::uint8_t> Truncated(const std::vector<std::uint8_t>& bytes, std::size_t cut) {
  return {bytes.begin(), bytes.end() - std::ptrdiff_t(std::min(cut, bytes.size()))};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
}

// An RLE stream cut in the middle: found only after rows went out.
std::vector<std::uint8_t> BrokenRle() {
  auto bytes = EncodeVariant(MakeVariant(Depth::Rle8, 9, 6, false, 7));
  const std::size_t data = bytes.size() - (14 + 40 + 256 * 4);
  return Truncated(bytes, data / 2);
}

TEST(CompareStreamed, BlamesTheBrokenFileTheReferenceFirst) {
  const auto good = EncodeVariant(MakeVariant(Depth::Rle8, 9, 6, false, 3));
  const auto good24 = EncodeVariant(MakeVariant(Depth::Rgb24, 9, 6, false, 3));
  const BrokenCase cases[] = {
      {"TruncatedData", good24, Truncated(good24, 5), false, "Bitmap image is not valid"},
      {"BrokenRleInTheDistorted", good, BrokenRle(), false, "Bitmap image is not valid"},
      {"BrokenRleInBoth", BrokenRle(), BrokenRle(), true, "Bitmap image is not valid"},
      {"NoHeader", {'B', 'M'}, good, true, "Bitmap image is not valid"},
  };
  for (const BrokenCase& c : cases) {
    TempDir dir;
    const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
    WriteBytes(a, c.reference);
    WriteBytes(b, c.distorted);
    const auto streamed = CompareStreamed(a, b);
    ASSERT_TRUE(streamed.has_value()) << c.name;
    ASSERT_TRUE(std::holds_alternative<CliFailure>(*streamed)) << c.name;
    const CliFailure& failure = std::get<CliFailure>(*streamed);
    EXPECT_EQ(failure.code, 3) << c.name;
    EXPECT_EQ(failure.message, (c.reference_blamed ? a : b) + ": " + c.message) << c.name;
  }
}

// JPEG files stream from the top as the library decodes them, and TIFF files whose layout is read
// as stored a scanline at a time; their figures are those of the loaded pictures. Beside a file
// that goes only from the bottom (RLE), and for a TIFF layout read through the library's RGBA
// interface, the pair is loaded.
TEST(CompareStreamed, GivesJpegAndTiffTheFiguresOfTheLoadedPicture) {
  const int w = 37, h = 29;
  const TiffLayout rgb8_lzw{3, 8, PHOTOMETRIC_RGB, 0, 3, COMPRESSION_LZW};
  const TiffLayout grey16{1, 16, PHOTOMETRIC_MINISBLACK, 0, 29, COMPRESSION_NONE};
  const TiffLayout rgba16{
      4, 16, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, 5, COMPRESSION_ADOBE_DEFLATE};
  const TiffLayout white_is_zero{1, 8, PHOTOMETRIC_MINISWHITE, 0, 1, COMPRESSION_PACKBITS};
  const TiffLayout grey_associated{
      2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_ASSOCALPHA, 7, COMPRESSION_NONE};
  const TiffLayout palette{1, 8, PHOTOMETRIC_PALETTE, 0, 4, COMPRESSION_NONE};
  const NetpbmPair pairs[] = {
      {"JpegColourAgainstGrey", JpegPicture(w, h, 3, false, 1), JpegPicture(w, h, 1, false, 2),
       true},
      {"ProgressiveJpegAgainstTopDownBitmap", JpegPicture(w, h, 3, true, 3),
       EncodeVariant(MakeVariant(Depth::Rgb24, w, h, true, 4)), true},
      {"TiffRgbLzwAgainstGrey16", TiffPicture(w, h, rgb8_lzw, 5), TiffPicture(w, h, grey16, 6),
       true},
      {"TiffRgbAlpha16AgainstJpeg", TiffPicture(w, h, rgba16, 7), JpegPicture(w, h, 3, false, 8),
       true},
      {"TiffWhiteIsZeroAgainstNetpbm", TiffPicture(w, h, white_is_zero, 9),
       Netpbm(6, w, h, 255, 10), true},
      {"TiffAssociatedAlphaAgainstBitmap", TiffPicture(w, h, grey_associated, 11),
       EncodeVariant(MakeVariant(Depth::Pal4, w, h, false, 12)), true},
      {"JpegAgainstRle", JpegPicture(w, h, 3, false, 13),
       EncodeVariant(MakeVariant(Depth::Rle8, w, h, false, 14)), false},
      {"TiffPaletteAgainstBitmap", TiffPicture(w, h, palette, 15),
       EncodeVariant(MakeVariant(Depth::Rgb24, w, h, false, 16)), false},
  };
  for (const NetpbmPair& p : pairs) ExpectStreamedAsHeld(p);
}

// A JPEG cut short, in its scan or in its header, is refused streamed as loaded, and named: what
// the file does not hold is not made up.
TEST(CompareStreamed, RefusesACutJpegAsLoadingDoes) {
  const auto whole = JpegPicture(64, 64, 3, false, 17);
  const auto other = JpegPicture(64, 64, 3, false, 18);
  TempDir dir;
  const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
  WriteBytes(a, other);
  for (const std::size_t keep : {whole.size() * 2 / 3, std::size_t(100)}) {
    WriteBytes(b, std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(keep)));
    const auto refused = CompareStreamed(a, b);
    ASSERT_TRUE(refused.has_value());
    ASSERT_TRUE(std::holds_alternative<CliFailure>(*refused));
    EXPECT_EQ(std::get<CliFailure>(*refused).code, 3);
    EXPECT_EQ(std::get<CliFailure>(*refused).message.rfind(b + ": JPEG image is not valid: ", 0),
              0u)
        << std::get<CliFailure>(*refused).message;
    EXPECT_THROW(LoadByContent(b), PictureError) << keep;
  }
}

}  // namespace
