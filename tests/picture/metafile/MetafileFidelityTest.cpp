// Played metafiles drawing as the platform's GDI draws them: its default objects, its raster
// operations, its brushes and its text, each through a small file written here.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "MetafileWriter.h"
#include "picture/ByteSource.h"
#include "picture/metafile/Metafile.h"

namespace {

using namespace testing_metafile;

Raster PlayEmfBytes(const std::vector<std::uint8_t>& bytes) {
  return RenderEmf(MemorySource(bytes));
}

Colour Rgb(unsigned r, unsigned g, unsigned b) { return MakeColour(r, g, b); }
Colour At(const Raster& raster, int x, int y) { return raster.PixelAt(x, y) & 0xFFFFFF; }

// EMR_BITBLT without a source: a PatBlt of `rop` over (x, y, w, h).
EmfWriter& PatBlt(EmfWriter& w, int x, int y, int cx, int cy, std::uint32_t rop) {
  return w.Add(76, {0, 0, 0, 0, x, y, cx, cy, int(rop), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

constexpr int kSelectObject = 37;
constexpr int kCreateBrushIndirect = 39;
constexpr int kRectangle = 43;
constexpr int kSetRop2 = 20;
constexpr std::int32_t kStock = std::int32_t(0x80000000);

TEST(DefaultObjects, TheBrushIsWhite) {
  // Black everywhere, then a rectangle with the objects a device context starts with.
  EmfWriter file(20, 20);
  PatBlt(file, 0, 0, 20, 20, 0x00000042);
  file.Add(kRectangle, {2, 2, 12, 12});
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 2, 2), Rgb(0, 0, 0));  // the default pen
  EXPECT_EQ(At(r, 6, 6), Rgb(255, 255, 255));
  EXPECT_EQ(At(r, 15, 15), Rgb(0, 0, 0));
}

struct Rop2Case {
  const char* name;
  int rop2;
  Colour expected;  // a blue brush over light grey (192, 192, 192), worked out by hand
};
void PrintTo(const Rop2Case& c, std::ostream* os) { *os << c.name; }

class Rop2Fill : public ::testing::TestWithParam<Rop2Case> {};

TEST_P(Rop2Fill, CombinesTheBrushWithWhatIsThere) {
  const Rop2Case& c = GetParam();
  EmfWriter file(20, 20);
  file.Add(kSelectObject, {kStock | 1});  // LTGRAY_BRUSH
  PatBlt(file, 0, 0, 20, 20, 0x00F00021);
  file.Add(kCreateBrushIndirect, {1, 0, 0x00FF0000, 0})  // solid blue
      .Add(kSelectObject, {1})
      .Add(kSelectObject, {kStock | 8})  // NULL_PEN
      .Add(kSetRop2, {c.rop2})
      .Add(kRectangle, {2, 2, 12, 12});
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 6, 6), c.expected);
  EXPECT_EQ(At(r, 15, 15), Rgb(192, 192, 192));
}

const Rop2Case kRop2Fills[] = {
    {"Black", 1, Rgb(0, 0, 0)},
    {"NotMergePen", 2, Rgb(63, 63, 0)},
    {"NotCopyPen", 4, Rgb(255, 255, 0)},
    {"Not", 6, Rgb(63, 63, 63)},
    {"XorPen", 7, Rgb(192, 192, 63)},
    {"MaskPen", 9, Rgb(0, 0, 192)},
    {"Nop", 11, Rgb(192, 192, 192)},
    {"CopyPen", 13, Rgb(0, 0, 255)},
    {"MergePenNot", 14, Rgb(63, 63, 255)},
    {"White", 16, Rgb(255, 255, 255)},
};

INSTANTIATE_TEST_SUITE_P(Modes, Rop2Fill, ::testing::ValuesIn(kRop2Fills),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TernaryRop, PatBltWithAnyOperation) {
  // 0x0A0329 (DPna: D & ~P), none of the common few: a blue brush over light grey takes the
  // blue out.
  EmfWriter file(20, 20);
  file.Add(kSelectObject, {kStock | 1});
  PatBlt(file, 0, 0, 20, 20, 0x00F00021);
  file.Add(kCreateBrushIndirect, {1, 0, 0x00FF0000, 0}).Add(kSelectObject, {1});
  PatBlt(file, 2, 2, 5, 5, 0x000A0329);
  const Raster r = PlayEmfBytes(file.Bytes());
  EXPECT_EQ(At(r, 3, 3), Rgb(192, 192, 0));
  EXPECT_EQ(At(r, 7, 7), Rgb(192, 192, 192));
}

}  // namespace
