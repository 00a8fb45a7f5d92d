// Files that are cut short or whose headers lie, of every format the command line reads by
// content. A number is printed only for a picture read whole: each of these is refused as not
// valid (exit 3), whether the pair is read a row at a time or loaded, and a small file declaring
// a huge picture is refused for what it is, never for memory it would take.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "LibraryWriters.h"
#include "PngWriter.h"
#include "cli/CliRun.h"
#include "cli/formats/ContentFormat.h"
#include "cli/formats/LibraryReaders.h"
#include "picture/PictureError.h"
#include "testutils/BmpWriter.h"
#include "testutils/ByteWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cut(const Bytes& bytes, std::size_t keep) {
  return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(keep, bytes.size())));
}

// --- JPEG -------------------------------------------------------------------------------------

// The offset of the frame header's height, then width (two bytes each, big-endian).
std::size_t FrameSides(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i + 5;
  }
  return 0;
}

Bytes JpegDeclaring(Bytes jpeg, unsigned width, unsigned height) {
  const std::size_t at = FrameSides(jpeg);
  jpeg[at] = std::uint8_t(height >> 8);
  jpeg[at + 1] = std::uint8_t(height);
  jpeg[at + 2] = std::uint8_t(width >> 8);
  jpeg[at + 3] = std::uint8_t(width);
  return jpeg;
}

// Bytes in the middle of the entropy-coded data replaced by others (no 0xFF, so no marker).
Bytes JpegWithGarbage(Bytes jpeg) {
  std::mt19937 random(5);
  for (std::size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) {
    jpeg[i] = std::uint8_t(random() % 255);
  }
  return jpeg;
}

// --- PNG --------------------------------------------------------------------------------------

Bytes PngChunk(const char* type, const Bytes& data, bool bad_crc = false) {
  Bytes chunk;
  chunk.reserve(12 + data.size());
  PutU32BigEndian(chunk, std::uint32_t(data.size()));
  for (int i = 0; i < 4; ++i) chunk.push_back(std::uint8_t(type[i]));
  Append(chunk, data);
  std::uint32_t crc = std::uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
  if (bad_crc) crc ^= 1;
  PutU32BigEndian(chunk, crc);
  return chunk;
}

Bytes Compressed(const Bytes& data) {
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), uLong(data.size()));
  out.resize(size);
  return out;
}

// An 8-bit RGB PNG of `width` x `height` whose IDAT holds `raw` (filter bytes included), with
// `before` between IHDR and IDAT.
Bytes PngOf(std::uint32_t width, std::uint32_t height, const Bytes& raw, const Bytes& before = {},
            bool bad_idat_crc = false, bool iend = true, bool interlaced = false) {
  Bytes ihdr;
  PutU32BigEndian(ihdr, width);
  PutU32BigEndian(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, std::uint8_t(interlaced ? 1 : 0)});
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& part :
       {PngChunk("IHDR", ihdr), before, PngChunk("IDAT", Compressed(raw), bad_idat_crc)}) {
    png.insert(png.end(), part.begin(), part.end());
  }
  if (iend) {
    const Bytes end = PngChunk("IEND", {});
    png.insert(png.end(), end.begin(), end.end());
  }
  return png;
}

// Rows of 5 x 4 RGB samples, each behind filter type 0.
Bytes PlainRows() {
  Bytes raw;
  for (int y = 0; y < 4; ++y) {
    raw.push_back(0);
    for (int i = 0; i < 15; ++i) raw.push_back(std::uint8_t(17 * i + 40 * y));
  }
  return raw;
}

// --- TIFF -------------------------------------------------------------------------------------

// A little-endian classic TIFF's first directory entry for `tag`: its count at +4, its value
// (or the offset of its values) at +8.
std::size_t TiffEntry(const Bytes& tiff, std::uint16_t tag) {
  const auto u16 = [&](std::size_t at) { return std::uint32_t(tiff[at] | tiff[at + 1] << 8); };
  const std::size_t ifd = u16(4) | u16(6) << 16;
  for (std::size_t i = 0, n = u16(ifd); i < n; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) == tag) return entry;
  }
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

void PutU32At(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + std::size_t(k)] = std::uint8_t(value >> (8 * k));
}

Bytes TiffWithTag(Bytes tiff, std::uint16_t tag, std::uint32_t value) {
  PutU32At(tiff, TiffEntry(tiff, tag) + 8, value);
  return tiff;
}

Bytes TiffWithCount(Bytes tiff, std::uint16_t tag, std::uint32_t count) {
  PutU32At(tiff, TiffEntry(tiff, tag) + 4, count);
  return tiff;
}

const TiffLayout kRgb{3, 8, PHOTOMETRIC_RGB, 0, 48, COMPRESSION_NONE};
const TiffLayout kPlanarRgb{3, 8, PHOTOMETRIC_RGB, 0, 48, COMPRESSION_NONE, PLANARCONFIG_SEPARATE};
const TiffLayout kJpegGrey{1, 8, PHOTOMETRIC_MINISBLACK, 0, 48, COMPRESSION_JPEG};

// --- WebP -------------------------------------------------------------------------------------

Bytes Riff(const char* fourcc, const Bytes& payload) {
  Bytes riff = {'R', 'I', 'F', 'F'};
  PutU32(riff, std::uint32_t(4 + 8 + payload.size()));
  riff.insert(riff.end(), {'W', 'E', 'B', 'P'});
  riff.insert(riff.end(), fourcc, fourcc + 4);
  PutU32(riff, std::uint32_t(payload.size()));
  riff.insert(riff.end(), payload.begin(), payload.end());
  return riff;
}

// An extended WebP header alone: its flags and canvas, an ANIM chunk when animated.
Bytes WebpCanvas(std::uint32_t width, std::uint32_t height, bool animated) {
  Bytes vp8x = {std::uint8_t(animated ? 0x02 : 0x00), 0, 0, 0};
  for (const std::uint32_t side : {width - 1, height - 1}) {
    vp8x.insert(vp8x.end(),
                {std::uint8_t(side), std::uint8_t(side >> 8), std::uint8_t(side >> 16)});
  }
  Bytes file = Riff("VP8X", vp8x);
  if (animated) {
    file.insert(file.end(), {'A', 'N', 'I', 'M', 6, 0, 0, 0, 255, 255, 255, 255, 0, 0});
    PutU32At(file, 4, std::uint32_t(file.size() - 8));
  }
  return file;
}

// A lossless WebP whose header claims `width` x `height` over a few bytes of nothing.
Bytes WebpLosslessClaiming(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t bits = (width - 1) | (height - 1) << 14;
  return Riff("VP8L", {0x2F, std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                       std::uint8_t(bits >> 24), 0, 0, 0, 0, 0});
}

Bytes WebpOf(int width, int height) {
  Bytes rgba(std::size_t(4 * width * height));
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7);
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, 4 * width, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// --- BMP --------------------------------------------------------------------------------------

// 128 bytes declaring a 24-bit row of 2^31 - 1 pixels.
Bytes WideBmp() {
  DibSpec spec;
  spec.width = 0x7FFFFFFF;
  spec.bits = Bytes(74);
  return BmpFile(spec);
}

// An 8-bit RLE bitmap whose stream is `stream`, over a palette of black and white.
Bytes RleBmp(std::int32_t width, std::int32_t height, const Bytes& stream) {
  DibSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bit_count = 8;
  spec.compression = 1;
  spec.image_size = std::uint32_t(stream.size());
  spec.palette = {MakeColour(0, 0, 0), MakeColour(255, 255, 255)};
  spec.bits = stream;
  return BmpFile(spec);
}

Bytes OnePixelBmp() {
  DibSpec spec;
  spec.bits = Bytes(4);
  return BmpFile(spec);
}

// --- the table --------------------------------------------------------------------------------

struct HostileCase {
  const char* name;
  Bytes bytes;
  Bytes reference;  // a whole file of the sides the hostile one declares, or any
  const char* message_start;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public testing::TestWithParam<HostileCase> {};

// Loaded, the file is refused as not valid with its format's words.
TEST_P(HostileFile, IsRefusedWhenLoaded) {
  const HostileCase& c = GetParam();
  const MemorySource file(c.bytes);
  try {
    LoadByContent(file);
    ADD_FAILURE() << "loaded";
  } catch (const PictureError& error) {
    EXPECT_EQ(error.Reason(), PictureFailure::NotValid) << error.what();
    EXPECT_EQ(std::string(error.what()).rfind(c.message_start, 0), 0u) << error.what();
  }
}

// Measured against a whole file, streamed and loaded: exit 3, the file named, and nothing on the
// standard output.
TEST_P(HostileFile, IsNeverMeasured) {
  const HostileCase& c = GetParam();
  TempDir dir;
  const std::string reference = dir.File("reference"), hostile = dir.File("hostile");
  WriteBytes(reference, c.reference);
  WriteBytes(hostile, c.bytes);
  for (const bool streaming : {true, false}) {
    CliServices services;
    services.streaming = streaming;
    CliOptions options;
    options.reference = reference;
    options.distorted = hostile;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(options, out, err, ".", services), 3) << streaming;
    EXPECT_EQ(out.str(), "") << streaming;
    EXPECT_EQ(err.str().rfind(hostile + ": " + c.message_start, 0), 0u)
        << streaming << " " << err.str();
  }
}

const Bytes kJpeg = JpegPicture(64, 48, 3, false, 7);
const Bytes kProgressiveJpeg = JpegPicture(64, 48, 3, true, 7);
const Bytes kTiff = TiffPicture(64, 48, kRgb, 3);
const Bytes kPlanarTiff = TiffPicture(64, 48, kPlanarRgb, 3);
const Bytes kJpegTiff = TiffPicture(64, 48, kJpegGrey, 3);
const Bytes kPng = PngOf(5, 4, PlainRows());

INSTANTIATE_TEST_SUITE_P(
    Jpeg, HostileFile,
    testing::Values(
        HostileCase{"CutInItsScan", Cut(kJpeg, kJpeg.size() / 2), kJpeg,
                    "JPEG image is not valid: Premature end of JPEG file"},
        HostileCase{"ProgressiveCutInAScan", Cut(kProgressiveJpeg, kProgressiveJpeg.size() * 2 / 3),
                    kJpeg, "JPEG image is not valid: Premature end of JPEG file"},
        HostileCase{"WithoutItsEndMarker", Cut(kJpeg, kJpeg.size() - 2), kJpeg,
                    "JPEG image is not valid: Premature end of JPEG file"},
        HostileCase{"WithGarbageInItsScan", JpegWithGarbage(kJpeg), kJpeg,
                    "JPEG image is not valid: Corrupt JPEG data"},
        HostileCase{"ClaimingMoreRowsThanItHolds", JpegDeclaring(kJpeg, 64, 480),
                    JpegPicture(64, 480, 3, false, 1), "JPEG image is not valid: "},
        HostileCase{"ClaimingAHugePictureInAFewBytes",
                    JpegDeclaring(Cut(kJpeg, 1159), 65500, 65500), kJpeg,
                    "JPEG image is not valid: the file is too short for a picture of 65500 x 65500 "
                    "pixels"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Png, HostileFile,
    testing::Values(
        HostileCase{"CutInItsData", Cut(kPng, kPng.size() - 20), kPng,
                    "PNG image is not valid: a chunk runs past the end of the file"},
        HostileCase{"WithABadImageDataCrc", PngOf(5, 4, PlainRows(), {}, true), kPng,
                    "PNG image is not valid: invalid chunk checksum"},
        HostileCase{"WithoutIend", PngOf(5, 4, PlainRows(), {}, false, false), kPng,
                    "PNG image is not valid: the file ends before its IEND chunk"},
        HostileCase{"InterlacedClaimingAHugePicture",
                    PngOf(30000, 30000, Bytes(10), {}, false, true, true), kPng,
                    "PNG image is not valid: the file is too short for a picture of 30000 x "
                    "30000 pixels"},
        HostileCase{"ClaimingTheLargestSides", PngOf(65535, 65535, Bytes(10)), kPng,
                    "PNG image is not valid: the file is too short for a picture of 65535 x 65535 "
                    "pixels"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Tiff, HostileFile,
    testing::Values(
        HostileCase{"CutInItsStrip", Cut(kTiff, kTiff.size() - 4000), kTiff,
                    "TIFF image is not valid: "},
        HostileCase{"WithStripByteCountsZero", TiffWithTag(kTiff, TIFFTAG_STRIPBYTECOUNTS, 0),
                    kTiff, "TIFF image is not valid: "},
        HostileCase{"PlanarWithOneStripOffsetForThreePlanes",
                    TiffWithCount(kPlanarTiff, TIFFTAG_STRIPOFFSETS, 1), kTiff,
                    "TIFF image is not valid: "},
        HostileCase{"WiderThanItsJpegData", TiffWithTag(kJpegTiff, TIFFTAG_IMAGEWIDTH, 65535),
                    TiffPicture(65535, 48, kRgb, 1), "TIFF image is not valid: "},
        HostileCase{
            "ClaimingTheLargestSides",
            TiffWithTag(TiffWithTag(kTiff, TIFFTAG_IMAGEWIDTH, 65535), TIFFTAG_IMAGELENGTH, 65535),
            kTiff, "TIFF image is not valid: "}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Webp, HostileFile,
    testing::Values(HostileCase{"AnimatedWithAHugeCanvas", WebpCanvas(30000, 30000, true),
                                WebpOf(4, 3), "WebP image is not valid: animation is not read"},
                    HostileCase{"WithACanvasBeyondItsSides", WebpCanvas(65536, 65535, false),
                                WebpOf(4, 3), "WebP image is not valid: "},
                    HostileCase{"LosslessClaimingAHugePicture", WebpLosslessClaiming(16384, 16384),
                                WebpOf(4, 3), "WebP image is not valid: "}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Bmp, HostileFile,
    testing::Values(HostileCase{"ClaimingTheWidestRowInAFewBytes", WideBmp(), OnePixelBmp(),
                                "Bitmap image is not valid"},
                    // Two bytes of RLE (end of bitmap) stand for any picture, every pixel made up:
                    // the time of 2^32 pixels, or of 2^41 beyond the window's sides.
                    HostileCase{"RleMadeUpButForItsEnd", RleBmp(65535, 65535, {0, 1}),
                                OnePixelBmp(), "Bitmap image is not valid"},
                    HostileCase{"RleTallerThanTheWindowMadeUp",
                                RleBmp(1000, 0x7FFFFFFF, {2, 1, 0, 1}), OnePixelBmp(),
                                "Bitmap image is not valid"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// An RLE picture may leave pixels undefined, the format allows it, up to 2^24 beyond as many as
// it codes: such a file is measured streamed and loaded alike.
TEST(RleBitmaps, MayLeaveSomePixelsUndefined) {
  // 4096 x 4096: the bottom row drawn white, the rest skipped by the end of bitmap.
  Bytes stream;
  for (int i = 0; i < 16; ++i) stream.insert(stream.end(), {255, 1});
  stream.insert(stream.end(), {16, 1, 0, 1});
  const Bytes sparse = RleBmp(4096, 4096, stream);
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), sparse);
  for (const bool streaming : {true, false}) {
    CliServices services;
    services.streaming = streaming;
    CliOptions options;
    options.reference = options.distorted = dir.File("a.bmp");
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(options, out, err, ".", services), 0) << err.str();
  }
}

// A source whose reads of [from, to) fail, as those of a file that shrinks while it is read:
// the TIFF reader reports the file broken, and writes nothing outside its buffers.
class ShrinkingSource final : public ByteSource {
 public:
  ShrinkingSource(const Bytes& bytes, std::uint64_t from, std::uint64_t to)
      : bytes_(bytes), from_(from), to_(to) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const override {
    if (!Holds(offset, count) || (offset < to_ && offset + count > from_)) return false;
    std::memcpy(out, bytes_.data() + offset, count);
    return true;
  }

 private:
  const Bytes& bytes_;
  std::uint64_t from_, to_;
};

TEST(TiffReader, RefusesAFileThatShrinksWhileItIsRead) {
  // One strip of 18432 bytes, of which all but the first hundred can't be read.
  const Bytes tiff = TiffPicture(64, 96, {3, 8, PHOTOMETRIC_RGB, 0, 96, COMPRESSION_NONE}, 2);
  const std::size_t entry = TiffEntry(tiff, TIFFTAG_STRIPOFFSETS) + 8;
  const std::uint64_t strip = tiff[entry] | tiff[entry + 1] << 8 | tiff[entry + 2] << 16;
  try {
    ReadTiff(ShrinkingSource(tiff, strip + 100, strip + 18432));
    ADD_FAILURE() << "read";
  } catch (const PictureError& error) {
    EXPECT_EQ(error.Reason(), PictureFailure::NotValid) << error.what();
  }
}

// Nothing valid stops measuring: ancillary chunks beyond any cache (a zTXt inflating to 64 MiB
// and more, thousands of tEXt chunks) are skipped, and an interlaced file gives the colours of
// the same picture stored plainly, in every depth and colour type.
TEST(PngReader, SkipsLargeAncillaryChunksAndReadsInterlacedFiles) {
  const Bytes huge_text = PngChunk("zTXt", [] {
    Bytes data = {'k', 0, 0};
    const Bytes text = Compressed(Bytes(std::size_t(80) << 20, 'a'));
    data.insert(data.end(), text.begin(), text.end());
    return data;
  }());
  Bytes many_texts;
  for (int i = 0; i < 5000; ++i) {
    const Bytes chunk = PngChunk("tEXt", {'k', 0, std::uint8_t('0' + i % 10)});
    many_texts.insert(many_texts.end(), chunk.begin(), chunk.end());
  }
  const auto colours = [](const Bytes& bytes) {
    const MemorySource file(bytes);
    const Picture picture = LoadByContent(file);
    std::vector<Colour> out;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) out.push_back(picture.Bitmap().PixelAt(x, y));
    return out;
  };
  const std::vector<Colour> plain = colours(kPng);
  EXPECT_EQ(colours(PngOf(5, 4, PlainRows(), huge_text)), plain);
  EXPECT_EQ(colours(PngOf(5, 4, PlainRows(), many_texts)), plain);

  struct Layout {
    int colour_type, depth, channels;
  };
  for (const Layout layout :
       {Layout{2, 8, 3}, Layout{6, 16, 4}, Layout{0, 2, 1}, Layout{4, 8, 2}, Layout{3, 4, 1}}) {
    const int w = 13, h = 11;
    Bytes samples(std::size_t(w * h * layout.channels * layout.depth + 7) / 8);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 37 + 11);
    std::vector<Colour> palette;
    Bytes alphas;
    if (layout.colour_type == 3) {
      for (unsigned i = 0; i < 16; ++i) palette.push_back(MakeColour(i * 16, 255 - i * 9, i * 5));
      alphas = {0, 128, 255, 7};
    }
    // Whole rows of samples: a row of a depth below 8 ends on a byte boundary.
    const std::size_t row_bytes = std::size_t(w * layout.channels * layout.depth + 7) / 8;
    samples.assign(row_bytes * std::size_t(h), 0);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 37 + 11);
    const Bytes stored = Png(w, h, layout.colour_type, layout.depth, samples, palette, alphas);
    const Bytes interlaced =
        Png(w, h, layout.colour_type, layout.depth, samples, palette, alphas, true);
    ASSERT_FALSE(stored.empty());
    ASSERT_FALSE(interlaced.empty());
    EXPECT_EQ(colours(interlaced), colours(stored)) << layout.colour_type << " " << layout.depth;
  }
}

}  // namespace
