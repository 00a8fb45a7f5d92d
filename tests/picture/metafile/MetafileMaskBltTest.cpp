// EMR_MASKBLT and EMR_PLGBLT: bitmaps drawn through a monochrome mask with a raster operation
// for each of its bit values, and onto a parallelogram, each through a small file written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordedCalls.h"
#include "doubles/RecordingOutput.h"
#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"
#include "picture/metafile/records/emf/EmfReader.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;

constexpr std::uint32_t kMaskBlt = 78;
constexpr std::uint32_t kPlgBlt = 79;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0;
const Colour kRed = MakeColour(255, 0, 0);

// A BITMAPINFOHEADER of a bottom-up DIB, `bits` deep, with a colour table of `colours`.
std::vector<std::uint8_t> InfoHeader(int width, int height, int bits, int colours) {
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, std::uint32_t(width));
  Put32(out, std::uint32_t(height));
  Put16(out, 1);
  Put16(out, std::uint32_t(bits));
  for (std::uint32_t v : {0u, 0u, 0u, 0u, std::uint32_t(colours), 0u}) Put32(out, v);
  return out;
}

// The source: 4 × 2 pixels of red, 32 bits each.
std::vector<std::uint8_t> SourceInfo() { return InfoHeader(4, 2, 32, 0); }
std::vector<std::uint8_t> SourceBits() {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 8; ++i) out.insert(out.end(), {0, 0, 0xFF, 0});
  return out;
}

// The mask: 4 × 2 bits, 1010 on the top row and 0101 under it.
std::vector<std::uint8_t> MaskInfo() {
  std::vector<std::uint8_t> out = InfoHeader(4, 2, 1, 2);
  out.insert(out.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  return out;
}
std::vector<std::uint8_t> MaskBits() {
  // Bottom-up, each row padded to 4 bytes.
  return {0x50, 0, 0, 0, 0xA0, 0, 0, 0};
}

// The four offset fields of a DIB and, appended to `tail`, its header and bits; `fixed` is the
// size of the record's fixed part, where `tail` starts.
void PutDib(std::vector<std::uint8_t>& fields, std::vector<std::uint8_t>& tail, std::size_t fixed,
            const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits) {
  Put32(fields, std::uint32_t(fixed + tail.size()));
  Put32(fields, std::uint32_t(info.size()));
  tail.insert(tail.end(), info.begin(), info.end());
  Put32(fields, std::uint32_t(fixed + tail.size()));
  Put32(fields, std::uint32_t(bits.size()));
  tail.insert(tail.end(), bits.begin(), bits.end());
}

void PutIdentity(std::vector<std::uint8_t>& out) {
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutFloat(out, f);
}

// EMR_MASKBLT of the red source to (x, y) through the mask from (mask_x, 0); `with_mask`
// false leaves the mask out.
std::vector<std::uint8_t> MaskBlt(int x, int y, std::uint32_t rop4, int mask_x,
                                  bool with_mask = true) {
  std::vector<std::uint8_t> p;
  std::vector<std::uint8_t> tail;
  for (int i = 0; i < 4; ++i) Put32(p, 0);  // bounds
  for (int v : {x, y, 4, 2}) Put32(p, std::uint32_t(v));
  Put32(p, rop4);
  Put32(p, 0);  // source origin
  Put32(p, 0);
  PutIdentity(p);
  Put32(p, 0);  // background colour
  Put32(p, 0);  // DIB_RGB_COLORS
  PutDib(p, tail, 128, SourceInfo(), SourceBits());
  Put32(p, std::uint32_t(mask_x));
  Put32(p, 0);
  Put32(p, 0);
  if (with_mask) {
    PutDib(p, tail, 128, MaskInfo(), MaskBits());
  } else {
    for (int i = 0; i < 4; ++i) Put32(p, 0);
  }
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

// EMR_PLGBLT of the whole red source onto the three points, through the mask or not.
std::vector<std::uint8_t> PlgBlt(QPoint top_left, QPoint top_right, QPoint bottom_left,
                                 bool with_mask) {
  std::vector<std::uint8_t> p;
  std::vector<std::uint8_t> tail;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  for (QPoint c : {top_left, top_right, bottom_left}) {
    Put32(p, std::uint32_t(c.x()));
    Put32(p, std::uint32_t(c.y()));
  }
  for (int v : {0, 0, 4, 2}) Put32(p, std::uint32_t(v));
  PutIdentity(p);
  Put32(p, 0);
  Put32(p, 0);
  PutDib(p, tail, 140, SourceInfo(), SourceBits());
  for (int i = 0; i < 3; ++i) Put32(p, 0);  // mask origin, usage
  if (with_mask) {
    PutDib(p, tail, 140, MaskInfo(), MaskBits());
  } else {
    for (int i = 0; i < 4; ++i) Put32(p, 0);
  }
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

Colour At(const Raster& raster, int x, int y) { return raster.PixelAt(x, y) & 0xFFFFFF; }

struct Probe {
  int x, y;
  Colour expected;
};

void ExpectPixels(const Raster& r, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) EXPECT_EQ(At(r, p.x, p.y), p.expected) << p.x << ", " << p.y;
}

// MAKEROP4(SRCCOPY, DSTINVERT): copy where the mask is 1, invert where it is 0.
constexpr std::uint32_t kCopyOverInvert = 0x55CC0020;

TEST(MaskBlt, PicksTheOperationByTheMasksBits) {
  EmfWriter file(24, 12);
  file.AddBytes(kMaskBlt, MaskBlt(2, 3, kCopyOverInvert, 0));
  // The mask read from its second column on: its pixels past the right edge count as 0.
  file.AddBytes(kMaskBlt, MaskBlt(10, 3, kCopyOverInvert, 1));
  // Without a mask, the foreground operation everywhere.
  file.AddBytes(kMaskBlt, MaskBlt(18, 3, kCopyOverInvert, 0, false));
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  ExpectPixels(
      r, {
             {2, 3, kRed},    {3, 3, kBlack}, {4, 3, kRed},    {5, 3, kBlack},  {2, 4, kBlack},
             {3, 4, kRed},    {5, 4, kRed},   {6, 3, kWhite},  {2, 5, kWhite},  {1, 3, kWhite},
             {10, 3, kBlack}, {11, 3, kRed},  {12, 3, kBlack}, {13, 3, kBlack}, {10, 4, kRed},
             {13, 4, kBlack}, {18, 3, kRed},  {21, 4, kRed},   {22, 4, kWhite},
         });
}

TEST(PlgBlt, MapsTheSourceOntoTheParallelogram) {
  EmfWriter file(24, 12);
  // A quarter turn: the source's rows run down, its columns to the left.
  file.AddBytes(kPlgBlt, PlgBlt({10, 2}, {10, 6}, {8, 2}, false));
  // A rectangle through the mask: copied where it is 1, left alone where it is 0.
  file.AddBytes(kPlgBlt, PlgBlt({14, 2}, {18, 2}, {14, 4}, true));
  const Raster r = RenderEmf(MemorySource(file.Bytes()));
  ExpectPixels(r, {
                      {9, 3, kRed},
                      {8, 4, kRed},
                      {9, 5, kRed},
                      {11, 3, kWhite},
                      {6, 3, kWhite},
                      {9, 7, kWhite},
                      {9, 0, kWhite},
                      {14, 2, kRed},
                      {15, 2, kWhite},
                      {16, 2, kRed},
                      {14, 3, kWhite},
                      {15, 3, kRed},
                      {17, 3, kRed},
                      {18, 3, kWhite},
                  });
}

TEST(MaskBlt, IsLeftOutWhenItsFixedPartOrItsMaskIsCutShort) {
  const std::vector<std::uint8_t> whole = MaskBlt(2, 3, kCopyOverInvert, 0);
  ASSERT_EQ(DecodeEmf(EmfWriter().AddBytes(kMaskBlt, whole).Bytes()).size(), 1u);
  // Shorter than the record's fixed part: the mask's fields would read as zeros.
  EXPECT_TRUE(
      DecodeEmf(EmfWriter().AddBytes(kMaskBlt, {whole.begin(), whole.begin() + 112}).Bytes())
          .empty());
  // The mask's bits claimed past the record's end.
  std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 8);
  EXPECT_TRUE(DecodeEmf(EmfWriter().AddBytes(kMaskBlt, cut).Bytes()).empty());
  const std::vector<std::uint8_t> plg = PlgBlt({10, 2}, {10, 6}, {8, 2}, false);
  EXPECT_TRUE(
      DecodeEmf(EmfWriter().AddBytes(kPlgBlt, {plg.begin(), plg.begin() + 124}).Bytes()).empty());
}

}  // namespace
