// The formats the command line knows by content. Each file is written by the test, most through
// the format's own library, and its colours are checked against what the format's
// documentation and the rules of --help make of them, worked out by hand: 16-bit v gives
// (v x 255 + 32767) / 65535, alpha a over white gives (c a + 255 (255 - a) + 127) / 255.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PngWriter.h"
#include "cli/CliRun.h"
#include "cli/formats/ContentFormat.h"
#include "cli/formats/RowStream.h"
#include "picture/PictureError.h"
#include "testutils/BmpWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A literal's bytes, zeros inside it included.
template <std::size_t N>
Bytes Text(const char (&text)[N]) {
  return Bytes(text, text + N - 1);
}

std::vector<Colour> Decode(const Bytes& bytes) {
  const MemorySource file(bytes);
  const Picture picture = LoadByContent(file);
  std::vector<Colour> colours;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) colours.push_back(picture.Bitmap().PixelAt(x, y));
  return colours;
}

constexpr Colour Grey(unsigned v) { return MakeColour(v, v, v); }

struct FormatCase {
  const char* name;
  Bytes bytes;
  std::vector<Colour> colours;  // row by row
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ReadByContent : public testing::TestWithParam<FormatCase> {};

TEST_P(ReadByContent, GivesTheDocumentedColours) {
  EXPECT_EQ(Decode(GetParam().bytes), GetParam().colours);
}

INSTANTIATE_TEST_SUITE_P(
    Png, ReadByContent,
    testing::Values(
        FormatCase{"Grey1", Png(3, 1, 0, 1, {0xA0}), {Grey(255), Grey(0), Grey(255)}},
        FormatCase{"Grey8", Png(3, 1, 0, 8, {0, 77, 255}), {Grey(0), Grey(77), Grey(255)}},
        // 0x0102 = 258 gives 1 (byte order matters: 0x0201 would give 2), 0x8000 gives 128.
        FormatCase{"Grey16",
                   Png(3, 1, 0, 16, Words({0x0102, 0x8000, 0xFFFF})),
                   {Grey(1), Grey(128), Grey(255)}},
        FormatCase{"Rgb8", Png(1, 1, 2, 8, {10, 20, 30}), {MakeColour(10, 20, 30)}},
        FormatCase{
            "Rgb16", Png(1, 1, 2, 16, Words({0x00FF, 0x8080, 0xFF00})), {MakeColour(1, 128, 254)}},
        // Entry 0 red at alpha 128 over white: 255, 127, 127.
        FormatCase{"PaletteWithTransparency",
                   Png(2, 1, 3, 8, {0, 1}, {MakeColour(255, 0, 0), MakeColour(0, 0, 255)}, {128}),
                   {MakeColour(255, 127, 127), MakeColour(0, 0, 255)}},
        FormatCase{"GreyAlpha8", Png(2, 1, 4, 8, {200, 0, 200, 255}), {Grey(255), Grey(200)}},
        FormatCase{"Rgba16",
                   Png(1, 1, 6, 16, Words({0xFFFF, 0, 0, 0x8000})),
                   {MakeColour(255, 127, 127)}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Netpbm, ReadByContent,
    testing::Values(
        FormatCase{"PlainPbm", Text("P1\n3 1\n1 0 1\n"), {Grey(0), Grey(255), Grey(0)}},
        FormatCase{"PlainPbmDigitsTogether", Text("P1 3 1 101"), {Grey(0), Grey(255), Grey(0)}},
        FormatCase{"RawPbmPaddedRows",
                   Text("P4\n9 2\n\x80\x80\xFF\x00"),
                   {Grey(0), Grey(255), Grey(255), Grey(255), Grey(255), Grey(255), Grey(255),
                    Grey(255), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0),
                    Grey(0), Grey(0), Grey(255)}},
        // maxval 4: 1 x 255 / 4 = 63.75 gives 64.
        FormatCase{
            "PlainPgmSmallMaxval", Text("P2\n3 1\n4\n0 1 4\n"), {Grey(0), Grey(64), Grey(255)}},
        FormatCase{"RawPgm16BitsMostSignificantFirst",
                   Bytes{'P', '5', '\n', '2', ' ', '1', '\n', '6', '5', '5', '3', '5', '\n', 1, 2,
                         0xFF, 0xFF},
                   {Grey(1), Grey(255)}},
        FormatCase{"PlainPpmWithComments",
                   Text("P3\n# made by hand\n1 1 # size\n255\n10 20 30\n"),
                   {MakeColour(10, 20, 30)}},
        FormatCase{"RawPpm", Text("P6\n1 1\n255\n\x0A\x14\x1E"), {MakeColour(10, 20, 30)}},
        FormatCase{"PamRgbAlpha",
                   Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                        "\xFF\x00\x00\x80"),
                   {MakeColour(255, 127, 127)}},
        // In PAM, unlike PBM, 1 is white.
        FormatCase{"PamBlackAndWhite",
                   Bytes{'P', '7', '\n', 'W',  'I', 'D',  'T', 'H', ' ',  '2', '\n', 'H', 'E', 'I',
                         'G', 'H', 'T',  ' ',  '1', '\n', 'D', 'E', 'P',  'T', 'H',  ' ', '1', '\n',
                         'M', 'A', 'X',  'V',  'A', 'L',  ' ', '1', '\n', 'T', 'U',  'P', 'L', 'T',
                         'Y', 'P', 'E',  ' ',  'B', 'L',  'A', 'C', 'K',  'A', 'N',  'D', 'W', 'H',
                         'I', 'T', 'E',  '\n', 'E', 'N',  'D', 'H', 'D',  'R', '\n', 0,   1},
                   {Grey(0), Grey(255)}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(NetpbmReader, RefusesWhatItsDocumentationDoesNotAllow) {
  for (const std::string& text : {
           std::string("P6\n1 1\n255\n\x0A"),                // truncated
           std::string("P2\n1 1\n4\n5\n"),                   // sample above maxval
           std::string("P5\n0 1\n255\n"),                    // no width
           std::string("P5\n1 1\n0\n\x00", 10),              // maxval 0
           std::string("P5\n1 1\n70000\n\x00"),              // maxval beyond 65535
           std::string("P5\n1 1\n255"),                      // no whitespace before the raster
           std::string("P6\n100000 100000\n255\n\x00\x00"),  // a raster the file does not hold
           std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"
                       "\x00\x00\x00"),  // depth against tuple type
           std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 2\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"
                       "\x01"),  // black and white above 1
       }) {
    try {
      Decode(Bytes(text.begin(), text.end()));
      ADD_FAILURE() << "accepted: " << text;
    } catch (const PictureError& error) {
      EXPECT_EQ(error.Reason(), PictureFailure::NotValid) << text;
      EXPECT_STREQ(error.what(), "Netpbm image is not valid") << text;
    }
  }
}

// PAM headers as netpbm's documentation allows them: comment lines ("#" first on the line)
// and blank lines anywhere before ENDHDR, TUPLTYPE optional (the depth then decides: 1 grey,
// 2 grey and alpha, 3 RGB, 4 RGB and alpha), several TUPLTYPE lines joined by one space. A
// joined type is read when every word names the same type; anything else stays refused. Each
// header is read on both paths: loaded whole, and as the row stream that measures two files.
struct PamCase {
  const char* name;
  std::string header;  // "P7\n" and "ENDHDR\n" are added around it
  Bytes raster;
  std::vector<Colour> colours;  // empty: refused as not valid
};

void PrintTo(const PamCase& c, std::ostream* os) { *os << c.name; }

class PamHeader : public testing::TestWithParam<PamCase> {
 protected:
  static Bytes File(const PamCase& c) {
    const std::string text = "P7\n" + c.header + "ENDHDR\n";
    Bytes bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), c.raster.begin(), c.raster.end());
    return bytes;
  }
  // The colours of the row stream, which reads the header itself.
  static std::vector<Colour> Streamed(const Bytes& bytes) {
    TempDir dir;
    const std::string path = dir.File("t.pam");
    WriteBytes(path, bytes);
    const std::unique_ptr<RowStream> rows = OpenRowStream(path);
    if (rows == nullptr) throw std::logic_error("a PAM file that does not stream");
    std::vector<Colour> colours(std::size_t(rows->Width() * rows->Height()));
    rows->Decode(false, [&](std::int64_t y, const Colour* row) {
      std::copy(row, row + rows->Width(), colours.begin() + y * rows->Width());
    });
    return colours;
  }
};

TEST_P(PamHeader, IsReadAsNetpbmDocumentsIt) {
  const PamCase& c = GetParam();
  const Bytes bytes = File(c);
  using Read = std::vector<Colour> (*)(const Bytes&);
  for (const auto& [path, read] : {std::pair<const char*, Read>{"loaded", Decode},
                                   std::pair<const char*, Read>{"streamed", Streamed}}) {
    SCOPED_TRACE(path);
    if (!c.colours.empty()) {
      EXPECT_EQ(read(bytes), c.colours);
      continue;
    }
    try {
      read(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const PictureError& error) {
      EXPECT_EQ(error.Reason(), PictureFailure::NotValid);
      EXPECT_STREQ(error.what(), "Netpbm image is not valid");
    }
  }
}

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Red at alpha 128 over white: 255, 127, 127; black at alpha 128: 127.
INSTANTIATE_TEST_SUITE_P(
    Netpbm, PamHeader,
    testing::Values(
        PamCase{"CommentLines",
                "# made by hand\nWIDTH 1\n#\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n"
                "TUPLTYPE RGB\n# TUPLTYPE GRAYSCALE\n",
                {10, 20, 30},
                {MakeColour(10, 20, 30)}},
        PamCase{"BlankLines",
                "\nWIDTH 1\nHEIGHT 1\n\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n\n",
                {10, 20, 30},
                {MakeColour(10, 20, 30)}},
        PamCase{"NoTupleTypeDepth1IsGrey",
                "WIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n",
                {77, 255},
                {Grey(77), Grey(255)}},
        // maxval 1 without a type is grey too: 1 is white, as for BLACKANDWHITE.
        PamCase{"NoTupleTypeDepth1Maxval1",
                "WIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\n",
                {0, 1},
                {Grey(0), Grey(255)}},
        PamCase{"NoTupleTypeDepth2IsGreyAndAlpha",
                "WIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\n",
                {0, 128, 200, 255},
                {Grey(127), Grey(200)}},
        PamCase{"NoTupleTypeDepth3IsRgb",
                "WIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n",
                {10, 20, 30},
                {MakeColour(10, 20, 30)}},
        PamCase{"NoTupleTypeDepth4IsRgbAndAlpha",
                "WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\n",
                {255, 0, 0, 128},
                {MakeColour(255, 127, 127)}},
        PamCase{"TupleTypeLineRepeated",
                "WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n# again\n"
                "TUPLTYPE RGB_ALPHA\n",
                {255, 0, 0, 128},
                {MakeColour(255, 127, 127)}},
        PamCase{"TupleTypeLinesThatDisagree",
                "WIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nTUPLTYPE RGB\n",
                {10, 20, 30},
                {}},
        // Joined, these are "RGB ALPHA", which is not RGB_ALPHA.
        PamCase{"TupleTypeInTwoParts",
                "WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\nTUPLTYPE ALPHA\n",
                {255, 0, 0, 128},
                {}},
        PamCase{"RepeatedTupleTypeAgainstDepth",
                "WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\nTUPLTYPE RGB\n",
                {255, 0, 0, 128},
                {}},
        PamCase{"EmptyTupleType",
                "WIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE \n",
                {10, 20, 30},
                {}},
        PamCase{"UnknownTupleType",
                "WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n",
                {10, 20, 30, 40},
                {}},
        // The value is the rest of the line: "RGB # colour" names no type.
        PamCase{"CommentAfterTheTupleType",
                "WIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB # colour\n",
                {10, 20, 30},
                {}},
        PamCase{"NoTupleTypeDepth0", "WIDTH 1\nHEIGHT 1\nDEPTH 0\nMAXVAL 255\n", {0}, {}},
        PamCase{"NoTupleTypeNoMaxval", "WIDTH 1\nHEIGHT 1\nDEPTH 1\n", {0}, {}},
        // netpbm keeps at most 255 characters of a tuple type.
        PamCase{"TupleTypeLongerThanNetpbmKeeps",
                "WIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n" + Repeated("TUPLTYPE RGB\n", 70),
                {10, 20, 30},
                {}}),
    [](const testing::TestParamInfo<PamCase>& info) { return std::string(info.param.name); });

// A TIFF written by libtiff: one strip of chunky samples, the tags a test gives.
Bytes Tiff(int width, int samples, int bits, int photometric, const Bytes& data,
           std::uint16_t extra = 0, const std::vector<std::uint16_t>& map = {}) {
  TempDir dir;
  const std::string path = dir.File("t.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(1));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(photometric));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(1));
  if (extra != 0) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
  if (!map.empty()) {
    const std::size_t n = map.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(data.data()), 0, 0);
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint16_t> GreyRamp256() {
  std::vector<std::uint16_t> map(3 * 256);
  for (int i = 0; i < 256; ++i) {
    map[std::size_t(i)] = std::uint16_t(257 * i);                // red
    map[256 + std::size_t(i)] = 0;                               // green
    map[512 + std::size_t(i)] = std::uint16_t(257 * (255 - i));  // blue
  }
  return map;
}

INSTANTIATE_TEST_SUITE_P(
    Tiff, ReadByContent,
    testing::Values(FormatCase{"Rgb8",
                               Tiff(2, 3, 8, PHOTOMETRIC_RGB, {10, 20, 30, 255, 0, 0}),
                               {MakeColour(10, 20, 30), MakeColour(255, 0, 0)}},
                    FormatCase{"Grey16",
                               Tiff(2, 1, 16, PHOTOMETRIC_MINISBLACK, Words({0x0102, 0xFFFF})),
                               {Grey(1), Grey(255)}},
                    FormatCase{"MinIsWhite8",
                               Tiff(2, 1, 8, PHOTOMETRIC_MINISWHITE, {0, 255}),
                               {Grey(255), Grey(0)}},
                    FormatCase{"Rgba16Unassociated",
                               Tiff(1, 4, 16, PHOTOMETRIC_RGB, Words({0xFFFF, 0, 0, 0x8000}),
                                    EXTRASAMPLE_UNASSALPHA),
                               {MakeColour(255, 127, 127)}},
                    // Through libtiff's RGBA interface: colour map entries of 16 bits, taken as
                    // their high bytes by libtiff.
                    FormatCase{"Palette8",
                               Tiff(2, 1, 8, PHOTOMETRIC_PALETTE, {0, 255}, 0, GreyRamp256()),
                               {MakeColour(0, 0, 255), MakeColour(255, 0, 0)}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

Bytes WebpLossless(const Bytes& rgba, int width) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, 1, 4 * width, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Webp, ReadByContent,
    testing::Values(FormatCase{"LosslessWithAlpha",
                               WebpLossless({10, 20, 30, 255, 255, 0, 0, 0, 0, 0, 255, 128}, 3),
                               {MakeColour(10, 20, 30), Grey(255), MakeColour(127, 127, 255)}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// An 8 x 8 JPEG of one flat colour at quality 100, written by libjpeg-turbo.
Bytes Jpeg(int components, const std::uint8_t* colour) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(8 * std::size_t(components));
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = colour[i % std::size_t(components)];
  for (int y = 0; y < 8; ++y) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

TEST(JpegReader, ExpandsGreyAndDecodesColourAsTheLibraryDoes) {
  const std::uint8_t grey[] = {100};
  for (const Colour c : Decode(Jpeg(1, grey))) EXPECT_EQ(c, Grey(100));
  // YCbCr rounding may move a channel by one level.
  const std::uint8_t colour[] = {200, 100, 50};
  for (const Colour c : Decode(Jpeg(3, colour))) {
    EXPECT_NEAR(int(c & 0xFF), 200, 1);
    EXPECT_NEAR(int((c >> 8) & 0xFF), 100, 1);
    EXPECT_NEAR(int((c >> 16) & 0xFF), 50, 1);
  }
}

struct BrokenCase {
  const char* name;
  Bytes bytes;
  const char* message_start;
};

// Broken and truncated files of every format: exit 3, the file named, its format's words.
TEST(RunCli, RefusesBrokenFilesOfEveryFormatWithExitThree) {
  const std::uint8_t grey[] = {100};
  const Bytes png = Png(3, 1, 0, 8, {0, 77, 255});
  const Bytes jpeg = Jpeg(1, grey);
  const Bytes tiff = Tiff(2, 3, 8, PHOTOMETRIC_RGB, {10, 20, 30, 255, 0, 0});
  const Bytes webp = WebpLossless({10, 20, 30, 255, 255, 0, 0, 0, 0, 0, 255, 128}, 3);
  const auto cut = [](const Bytes& bytes, std::size_t keep) {
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
  };
  Bytes bad_crc = png;
  bad_crc[30] ^= 0xFF;  // inside IHDR: its CRC no longer matches
  const BrokenCase cases[] = {
      {"TruncatedPng", cut(png, png.size() - 20), "PNG image is not valid: "},
      {"PngWithABadCrc", bad_crc, "PNG image is not valid: "},
      {"TruncatedJpeg", cut(jpeg, jpeg.size() / 2), "JPEG image is not valid: "},
      {"TruncatedTiff", cut(tiff, 12), "TIFF image is not valid: "},
      {"TruncatedWebp", cut(webp, webp.size() - 8), "WebP image is not valid: "},
      {"TruncatedNetpbm", Text("P6\n2 2\n255\n\x01\x02"), "Netpbm image is not valid"},
  };
  TempDir dir;
  const std::string good = dir.File("good");
  WriteBytes(good, png);
  for (const BrokenCase& c : cases) {
    const std::string broken = dir.File(std::string(c.name) + ".data");
    WriteBytes(broken, c.bytes);
    CliOptions options;
    options.reference = good;
    options.distorted = broken;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(options, out, err, "."), 3) << c.name;
    EXPECT_EQ(err.str().rfind(broken + ": " + c.message_start, 0), 0u) << c.name << err.str();
  }
}

TEST(RunCli, ChoosesTheReaderByContentNotByName) {
  TempDir dir;
  // A PNG and a netpbm file named as bitmaps: 0, 77, 255 against 0, 77, 254.
  WriteBytes(dir.File("png.bmp"), Png(3, 1, 0, 8, {0, 77, 255}));
  WriteBytes(dir.File("pgm.bmp"), Text("P5\n3 1\n255\n\x00\x4D\xFE"));
  CliOptions options;
  options.json = true;
  options.reference = dir.File("png.bmp");
  options.distorted = dir.File("pgm.bmp");
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(options, out, err, "."), 0) << err.str();
  // Luminances 0, 76, 254 against 0, 76, 253: SSE 1, capped at 100.
  EXPECT_NE(out.str().find("\"text\": \"100.0\", \"sse\": 1, \"width\": 3"), std::string::npos)
      << out.str();
}

}  // namespace
