// Brush and pen styles taken from the device context's colours or the file's own lengths.
#include <gtest/gtest.h>

#include "picture/metafile/gdi/GdiStyles.h"

namespace {

constexpr Colour kBrush = MakeColour(1, 2, 3);
constexpr Colour kText = MakeColour(4, 5, 6);
constexpr Colour kBack = MakeColour(7, 8, 9);

TEST(SolidHatchColour, SolidAndDitheredStylesTakeTheirColours) {
  struct Case {
    std::uint32_t hatch;
    std::optional<Colour> expected;
  };
  const Case cases[] = {{0, std::nullopt}, {5, std::nullopt}, {6, kBrush},
                        {7, kBrush},       {8, kText},        {9, kText},
                        {10, kBack},       {11, kBack},       {12, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(gdi_styles::SolidHatchColour(c.hatch, kBrush, kText, kBack), c.expected) << c.hatch;
  }
}

LogicalPen Pen(std::uint32_t style, std::vector<std::uint32_t> dashes) {
  LogicalPen pen;
  pen.style = style;
  pen.dashes = std::move(dashes);
  return pen;
}

TEST(UserDashes, AreTheFilesLengthsInPenWidths) {
  // 4 and 2 logical units at 3 pixels each, for a pen 2 pixels wide: 6 and 3 widths.
  EXPECT_EQ(gdi_styles::UserDashes(Pen(gdi::kPsGeometric | 7, {4, 2}), 3, 2),
            (QList<double>{6, 3}));
  // An odd count runs twice so that dashes and gaps alternate.
  EXPECT_EQ(gdi_styles::UserDashes(Pen(7, {3, 1, 2}), 1, 1), (QList<double>{3, 1, 2, 3, 1, 2}));
  // Entries too short to show are a pixel long.
  EXPECT_EQ(gdi_styles::UserDashes(Pen(7, {0, 1}), 0.1, 1), (QList<double>{1, 1}));
  EXPECT_EQ(gdi_styles::UserDashes(Pen(8, {}), 1, 1), (QList<double>{1, 1}));
  EXPECT_TRUE(gdi_styles::UserDashes(Pen(7, {}), 1, 1).isEmpty());
  EXPECT_TRUE(gdi_styles::UserDashes(Pen(gdi::kPsSolid, {4, 2}), 1, 1).isEmpty());
}

}  // namespace
