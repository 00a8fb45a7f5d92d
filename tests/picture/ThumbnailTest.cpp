// Bitmaps read reduced for a preview, checked against the whole picture read as usual, and
// bitmaps larger than the measurement takes.
#include <gtest/gtest.h>

#include <QImage>

#include "picture/BmpReader.h"
#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/qt/Thumbnail.h"
#include "testutils/BmpWriter.h"
#include "testutils/ErrorOf.h"

using namespace testutils;

namespace {

std::uint32_t Scramble(int x, int y) {
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
  h ^= h >> 13;
  return h * 0x5bd1e995u;
}

struct ReducedCase {
  const char* name;
  unsigned bits;
  std::uint32_t compression;  // BI_RGB or BI_BITFIELDS; RLE cases build their own stream
  bool top_down;
};

Bytes Picture(const ReducedCase& c, int width, int height) {
  DibSpec s;
  s.width = width;
  s.height = c.top_down ? -height : height;
  s.bit_count = c.bits;
  s.compression = c.compression;
  if (c.bits <= 8) {
    for (unsigned i = 0; i < (1u << c.bits); ++i) {
      s.palette.push_back(MakeColour(int(i * 37 % 256), int(i * 91 % 256), int(255 - i)));
    }
  }
  if (c.compression == 3) {
    s.masks = {0xF800, 0x07E0, 0x001F, 0};  // 5-6-5
    s.masks_after = 3;
  }
  const std::uint32_t limit = c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1;
  std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[std::size_t(y)].resize(std::size_t(width));
    for (int x = 0; x < width; ++x) rows[std::size_t(y)][std::size_t(x)] = Scramble(x, y) & limit;
  }
  s.bits = PackRows(rows, int(c.bits), c.top_down);
  return BmpFile(s);
}

// An RLE stream of `width` x `height` whose rows alternate runs and literals of varied values.
Bytes RlePicture(unsigned bits, int width, int height) {
  DibSpec s;
  s.width = width;
  s.height = height;
  s.bit_count = bits;
  s.compression = bits == 8 ? 1 : 2;
  for (unsigned i = 0; i < (1u << bits); ++i) s.palette.push_back(MakeColour(int(i), 0, int(i)));
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (int k = 0; x < width; ++k) {
      const int n = std::min(width - x, 3 + int(Scramble(k, y) % 40));
      if (k % 2 == 0 || n < 3) {
        s.bits.push_back(std::uint8_t(n));
        s.bits.push_back(std::uint8_t(Scramble(x, y)));
      } else {
        s.bits.push_back(0);
        s.bits.push_back(std::uint8_t(n));
        const int bytes = bits == 8 ? n : (n + 1) / 2;
        for (int i = 0; i < bytes; ++i) s.bits.push_back(std::uint8_t(Scramble(x + i, y + 7)));
        if (bytes % 2) s.bits.push_back(0);
      }
      x += n;
    }
    s.bits.push_back(0);
    s.bits.push_back(0);
  }
  s.bits.push_back(0);
  s.bits.push_back(1);
  s.image_size = std::uint32_t(s.bits.size());
  return BmpFile(s);
}

int Picked(int j, int n, int full) { return int((2 * std::int64_t(j) + 1) * full / (2 * n)); }

void ExpectReducedMatchesWhole(const Bytes& file, QSize size) {
  const MemorySource source(file);
  const Raster whole = ReadBmp(source);
  const Raster reduced = ReadBmpReduced(source, PictureSize{size.width(), size.height()});
  ASSERT_EQ(QSize(reduced.Width(), reduced.Height()), size);
  for (int j = 0; j < size.height(); ++j) {
    for (int i = 0; i < size.width(); ++i) {
      const int x = Picked(i, size.width(), whole.Width());
      const int y = Picked(j, size.height(), whole.Height());
      ASSERT_EQ(reduced.PixelAt(i, j), whole.PixelAt(x, y))
          << "reduced (" << i << ", " << j << ") against (" << x << ", " << y << ")";
    }
  }
}

class ReducedBitmaps : public testing::TestWithParam<ReducedCase> {};

TEST_P(ReducedBitmaps, ShowThePixelsNearestTheCentresOfAnEvenGrid) {
  const Bytes file = Picture(GetParam(), 97, 61);
  ExpectReducedMatchesWhole(file, QSize(13, 9));
  ExpectReducedMatchesWhole(file, QSize(97, 5));  // rows picked, columns all
  ExpectReducedMatchesWhole(file, QSize(1, 61));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReducedBitmaps,
    testing::Values(ReducedCase{"Indexed1", 1, 0, false}, ReducedCase{"Indexed2", 2, 0, false},
                    ReducedCase{"Indexed4", 4, 0, false}, ReducedCase{"Indexed8", 8, 0, false},
                    ReducedCase{"Rgb555", 16, 0, false}, ReducedCase{"BitFields565", 16, 3, false},
                    ReducedCase{"Bgr24", 24, 0, false}, ReducedCase{"Bgr24TopDown", 24, 0, true},
                    ReducedCase{"Bgrx32", 32, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReducedBitmaps, AnRleStreamDecodesAsTheWholeDoes) {
  for (const unsigned bits : {8u, 4u}) {
    SCOPED_TRACE(bits);
    const Bytes file = RlePicture(bits, 301, 47);
    ExpectReducedMatchesWhole(file, QSize(29, 11));
    ExpectReducedMatchesWhole(file, QSize(301, 3));
  }
}

TEST(ReducedBitmaps, ClaimOnlyTheReducedRaster) {
  // Two bytes of RLE describe 60000 x 60000 pixels: 3.4 GB whole, a few kilobytes reduced.
  DibSpec s;
  s.width = 60000;
  s.height = 60000;
  s.bit_count = 8;
  s.compression = 1;
  s.palette = {MakeColour(1, 2, 3)};
  s.bits = {0x00, 0x01};
  s.image_size = 2;
  const Bytes file = BmpFile(s);
  ReadLimits small;
  small.max_raster_bytes = 1 << 20;
  EXPECT_EQ(ErrorOf([&] { ReadBmp(MemorySource(file), small); }), picture_messages::kOutOfMemory);
  const Raster reduced = ReadBmpReduced(MemorySource(file), PictureSize{64, 64}, small);
  EXPECT_EQ(reduced.PixelAt(63, 63), MakeColour(1, 2, 3));
}

TEST(ReducedBitmaps, AFileTheWholeReadRefusesIsRefused) {
  Bytes cut = Picture({"Bgr24", 24, 0, false}, 40, 30);
  cut.pop_back();  // the last row is one byte short
  EXPECT_EQ(ErrorOf([&] {
              ReadBmpReduced(MemorySource(cut), PictureSize{4, 3});
            }),
            picture_messages::kBitmapNotValid);
}

TEST(LargeBitmaps, AValidBitmapWiderOrTallerThanTheMeasurementTakesLoads) {
  for (const QSize size : {QSize(70000, 2), QSize(3, 66000)}) {
    const Bytes file = Picture({"Indexed1", 1, 0, false}, size.width(), size.height());
    const Raster raster = ReadBmp(MemorySource(file));
    EXPECT_EQ(QSize(raster.Width(), raster.Height()), size);
  }
}

TEST(LargeBitmaps, AnRleBitmapWithoutItsStreamLengthIsRefused) {
  // biSizeImage may be 0 for uncompressed bitmaps only.
  Bytes file = RlePicture(8, 10, 4);
  SetU32(file, 14 + 20, 0);
  EXPECT_EQ(ErrorOf([&] { ReadBmp(MemorySource(file)); }), picture_messages::kBitmapNotValid);
}

TEST(FitWithin, KeepsProportionsAndNeverEnlarges) {
  EXPECT_EQ(FitWithin(QSize(8000, 6000), QSize(400, 400)), QSize(400, 300));
  EXPECT_EQ(FitWithin(QSize(6000, 8000), QSize(400, 400)), QSize(300, 400));
  EXPECT_EQ(FitWithin(QSize(40, 30), QSize(400, 400)), QSize(40, 30));
  EXPECT_EQ(FitWithin(QSize(100000, 1), QSize(400, 400)), QSize(400, 1));
}

}  // namespace
