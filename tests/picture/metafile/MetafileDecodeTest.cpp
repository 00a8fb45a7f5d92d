// What the readers make of records: each case is a small file written here, decoded into the
// recording output, and the calls it gave. Cases of records the readers must skip check that
// the record after them is still decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordedCalls.h"
#include "doubles/RecordingOutput.h"
#include "picture/metafile/records/emf/EmfReader.h"
#include "picture/metafile/records/wmf/WmfReader.h"
#include "testutils/MetafileWriter.h"

namespace {

using namespace testing_metafile;
using Calls = std::vector<std::string>;

std::vector<std::uint8_t> Utf16(const std::u16string& text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) Put16(out, c);
  return out;
}

// EMR_EXTTEXTOUTW at (x, y) with one advance per character unless `dx` is empty; `count`
// may claim more characters than the record holds.
std::vector<std::uint8_t> ExtTextOutW(int x, int y, const std::u16string& text,
                                      const std::vector<int>& dx, std::uint32_t count) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);  // bounds
  Put32(p, 1);                              // GM_COMPATIBLE
  PutFloat(p, 1);
  PutFloat(p, 1);
  Put32(p, std::uint32_t(x));
  Put32(p, std::uint32_t(y));
  Put32(p, count);
  const std::uint32_t off_string = 76;
  const std::uint32_t text_bytes = std::uint32_t((text.size() * 2 + 3) / 4 * 4);
  Put32(p, off_string);
  Put32(p, 0);  // options
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, dx.empty() ? 0 : off_string + text_bytes);
  std::vector<std::uint8_t> chars = Utf16(text);
  chars.resize(text_bytes, 0);
  p.insert(p.end(), chars.begin(), chars.end());
  for (int d : dx) Put32(p, std::uint32_t(d));
  return p;
}

std::vector<std::uint8_t> LogFontW(int slot, int height, const std::u16string& face) {
  std::vector<std::uint8_t> p;
  Put32(p, std::uint32_t(slot));
  for (int v : {height, 0, 900, 0, 700}) Put32(p, std::uint32_t(v));
  for (std::uint8_t b : {1, 0, 0, 204, 0, 0, 0, 0}) p.push_back(b);  // italic, Cyrillic
  std::vector<std::uint8_t> name = Utf16(face);
  name.resize(64, 0);
  p.insert(p.end(), name.begin(), name.end());
  return p;
}

std::vector<std::uint8_t> Points16(std::initializer_list<std::int32_t> values, std::int32_t count) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, std::uint32_t(count));
  for (std::int32_t v : values) Put16(p, std::uint32_t(v));
  return p;
}

struct EmfCase {
  const char* name;
  EmfWriter file;
  Calls calls;
};

void PrintTo(const EmfCase& c, std::ostream* os) { *os << c.name; }

class EmfDecode : public ::testing::TestWithParam<EmfCase> {};

TEST_P(EmfDecode, GivesTheCallsOfItsRecords) {
  EXPECT_EQ(DecodeEmf(GetParam().file.Bytes()), GetParam().calls);
}

const EmfCase kEmfCases[] = {
    {"Rectangle", EmfWriter().Add(43, {1, 2, 30, 40}), {"Rectangle 1 2 30 40"}},
    {"MappingRecords",
     EmfWriter().Add(17, {8}).Add(9, {100, 200}).Add(10, {5, 6}).Add(11, {48, 24}).Add(12, {1, 2}),
     {"SetMapMode 8", "SetWindowExt 100 200", "SetWindowOrg 5 6", "SetViewportExt 48 24",
      "SetViewportOrg 1 2"}},
    {"Polyline16",
     EmfWriter().AddBytes(87, Points16({1, 1, 60, 5, 10, 30}, 3)),
     {"Polyline 1 1 60 5 10 30"}},
    {"PolygonWhoseCountExceedsTheRecordIsSkipped",
     EmfWriter().AddBytes(86, Points16({1, 1, 60, 5}, 1000)).Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    {"PolyPolygon16",
     EmfWriter().Add(91, {0, 0, 0, 0, 2, 6, 3, 3, 0x00000000, 0x00000005, 0x00050005, 0x00000001,
                          0x00010006, 0x00060006}),
     {"PolyPolygon [0 0 5 0 5 5] [1 0 6 1 6 6]"}},
    {"PolyPolygonWhoseCountsExceedTheTotalIsSkipped",
     EmfWriter().Add(91, {0, 0, 0, 0, 2, 4, 3, 3, 0, 0, 0, 0}).Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    {"ArcPieChord",
     EmfWriter()
         .Add(45, {0, 0, 10, 10, 10, 5, 0, 5})
         .Add(47, {0, 0, 10, 10, 10, 5, 0, 5})
         .Add(46, {0, 0, 10, 10, 10, 5, 0, 5}),
     {"Arc 0 0 10 10 from 10 5 to 0 5", "Pie 0 0 10 10 from 10 5 to 0 5",
      "Chord 0 0 10 10 from 10 5 to 0 5"}},
    {"PenBrushSelectDelete",
     EmfWriter()
         .Add(38, {1, 0, 3, 0, 0x0000FF})
         .Add(39, {2, 2, 0x00FF00, 4})
         .Add(37, {1})
         .Add(37, {int(0x80000005)})
         .Add(40, {1}),
     {"CreatePen 1 style 000000 width 3 colour 0000ff",
      "CreateBrush 2 style 2 colour 00ff00 hatch 4", "SelectObject 000001", "SelectObject 80000005",
      "DeleteObject 1"}},
    {"ObjectIndexOutsideTheTableIsSkipped",
     EmfWriter(48, 48, 4)
         .Add(38, {4, 0, 1, 0, 0})
         .Add(38, {0, 0, 1, 0, 0})
         .Add(37, {9})
         .Add(40, {4})
         .Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    {"Font",
     EmfWriter().AddBytes(82, LogFontW(3, -12, u"Arial")),
     {"CreateFont 3 height -12 width 0 escapement 900 weight 700 italic 1 underline 0 strikeout 0 "
      "charset 204 face Arial"}},
    {"ExtTextOutWithAdvances",
     EmfWriter().AddBytes(84, ExtTextOutW(5, 7, u"Héllo", {6, 5, 4, 4, 7}, 5)),
     {"TextOut 5 7 \"Héllo\" options 0 dx 6 5 4 4 7"}},
    {"ExtTextOutWhoseLengthExceedsTheRecordIsSkipped",
     EmfWriter().AddBytes(84, ExtTextOutW(5, 7, u"Hi", {}, 4000)).Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    {"WorldTransform",
     EmfWriter().AddBytes(35,
                          [] {
                            std::vector<std::uint8_t> p;
                            for (float f : {2.0f, 0.0f, 0.0f, 2.0f, 10.0f, 20.0f}) PutFloat(p, f);
                            return p;
                          }()),
     {"ModifyWorldTransform 2 0 0 2 10 20 mode 4"}},
    {"ClipRecords",
     EmfWriter()
         .Add(30, {1, 2, 3, 4})
         .Add(29, {5, 6, 7, 8})
         .Add(33, {})
         .Add(34, {-1})
         .Add(75, {48, 1, 32, 1, 1, 16, 0, 0, 10, 10, 0, 0, 10, 10})
         .Add(75, {0, 5}),
     {"IntersectClipRect 1 2 3 4", "ExcludeClipRect 5 6 7 8", "SaveDc", "RestoreDc -1",
      "SelectClipRegion mode 1 [0 0 10 10]", "SelectClipRegion mode 5"}},
    {"PathRecords",
     EmfWriter()
         .Add(59, {})
         .Add(27, {1, 2})
         .Add(54, {3, 4})
         .Add(61, {})
         .Add(60, {})
         .Add(62, {0, 0, 0, 0})
         .Add(67, {5}),
     {"BeginPath", "MoveTo 1 2", "LineTo 3 4", "CloseFigure", "EndPath", "FillPath",
      "SelectClipPath 5"}},
    {"CommentsAndUnknownRecordsAreSkipped",
     EmfWriter().Add(70, {8, 0x2B464D45, 0x4001, 0}).Add(999, {1, 2}).Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    {"NothingAfterTheEndRecord", EmfWriter().Add(14, {0, 16, 20}).Add(43, {0, 0, 1, 1}), {}},
    // A record shorter than its fixed part would be read as zeros: a line to (0, 0), a black
    // pen. It is skipped, and the records after it are played.
    {"LineToWithoutItsPointIsSkipped",
     EmfWriter().Add(54, {}).Add(54, {7}).Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    {"PenWithoutItsLogPenIsSkipped",
     EmfWriter().Add(38, {1}).Add(37, {1}).Add(43, {0, 0, 1, 1}),
     {"SelectObject 000001", "Rectangle 0 0 1 1"}},
    {"ModifyWorldTransformWithoutItsModeIsSkipped",
     EmfWriter().Add(36, {0, 0, 0, 0, 0, 0}).Add(43, {0, 0, 1, 1}),
     {"Rectangle 0 0 1 1"}},
    // The platform plays the records before one that runs past the end of the data.
    {"RecordRunningPastTheDataEndsPlaybackThere",
     EmfWriter().Add(43, {0, 0, 1, 1}).NoEnd().Raw({43, 0, 0, 0, 0xFF, 0, 0, 0, 1, 2, 3, 4}),
     {"Rectangle 0 0 1 1"}},
    {"RecordSizeNotAMultipleOfFourEndsPlaybackThere",
     EmfWriter().Add(43, {0, 0, 1, 1}).Raw({43, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0}),
     {"Rectangle 0 0 1 1"}},
};

INSTANTIATE_TEST_SUITE_P(Records, EmfDecode, ::testing::ValuesIn(kEmfCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WmfCase {
  const char* name;
  WmfWriter file;
  Calls calls;
};

void PrintTo(const WmfCase& c, std::ostream* os) { *os << c.name; }

class WmfDecode : public ::testing::TestWithParam<WmfCase> {};

TEST_P(WmfDecode, GivesTheCallsOfItsRecords) {
  EXPECT_EQ(DecodeWmf(GetParam().file.Bytes()), GetParam().calls);
}

std::vector<std::uint8_t> Ansi(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::int32_t v : values) Put16(out, std::uint32_t(v));
  return out;
}

const WmfCase kWmfCases[] = {
    // Parameters are stored in the reverse of the GDI function's order.
    {"RectangleIsStoredBottomRightTopLeft",
     WmfWriter().Add(0x041B, {40, 30, 2, 1}),
     {"Rectangle 1 2 30 40"}},
    {"PointsAreStoredYThenX",
     WmfWriter().Add(0x0214, {20, 10}).Add(0x0213, {4, 3}).Add(0x020B, {6, 5}).Add(0x020C, {-8, 7}),
     {"MoveTo 10 20", "LineTo 3 4", "SetWindowOrg 5 6", "SetWindowExt 7 -8"}},
    {"Arc",
     WmfWriter().Add(0x0817, {5, 0, 5, 10, 10, 10, 0, 0}),
     {"Arc 0 0 10 10 from 10 5 to 0 5"}},
    {"PolygonWhoseCountExceedsTheRecordIsSkipped",
     WmfWriter().Add(0x0324, {100, 1, 1}).Add(0x0324, {2, 1, 1, 5, 5}),
     {"Polygon 1 1 5 5"}},
    {"PolyPolygon",
     WmfWriter().Add(0x0538, {2, 2, 1, 1, 2, 3, 4, 5, 6}),
     {"PolyPolygon [1 2 3 4] [5 6]"}},
    // Each new object takes the lowest free slot of the table, whatever its kind.
    {"ObjectsTakeTheLowestFreeSlot",
     WmfWriter()
         .Add(0x02FA, {0, 2, 0, 0x00FF, 0})
         .Add(0x02FC, {0, 0xFF00, 0, 0})
         .Add(0x00F7, {0x300, 0})
         .Add(0x01F0, {0})
         .Add(0x02FC, {2, 0x00FF, 0, 3})
         .Add(0x012D, {1})
         .Add(0x012D, {5}),
     {"CreatePen 0 style 000000 width 2 colour 0000ff",
      "CreateBrush 1 style 0 colour 00ff00 hatch 0", "CreatePalette 2", "DeleteObject 0",
      "CreateBrush 0 style 2 colour 0000ff hatch 3", "SelectObject 000001"}},
    {"FullTableTakesNoMore",
     WmfWriter()
         .Objects(1)
         .Add(0x02FA, {0, 1, 0, 0, 0})
         .Add(0x02FA, {0, 3, 0, 0, 0})
         .Add(0x012D, {0}),
     {"CreatePen 0 style 000000 width 1 colour 000000", "SelectObject 000000"}},
    {"TextOut",
     WmfWriter().AddBytes(0x0521, Concat({Words({3}), Ansi("abc"), {0}, Words({20, 10})})),
     {"TextOut 10 20 \"abc\" options 0"}},
    {"ExtTextOutWithRectangleAndAdvances",
     WmfWriter().AddBytes(0x0A32,
                          Concat({Words({20, 10, 2, 4, 1, 2, 3, 4}), Ansi("ab"), Words({7, 8})})),
     {"TextOut 10 20 \"ab\" options 4 rect 1 2 3 4 dx 7 8"}},
    {"TextInACyrillicFontIsDecodedFromItsCodePage",
     WmfWriter()
         .AddBytes(
             0x02FB,
             Concat({Words({-12, 0, 0, 0, 400}), {0, 0, 0, 204, 0, 0, 0, 0}, Ansi("Arial"), {0}}))
         .Add(0x012D, {0})
         .AddBytes(0x0521, Concat({Words({2}), {0xCF, 0xF1}, Words({0, 0})})),
     {"CreateFont 0 height -12 width 0 escapement 0 weight 400 italic 0 underline 0 strikeout 0 "
      "charset 204 face Arial",
      "SelectObject 000000", "TextOut 0 0 \"Пс\" options 0"}},
    {"ClipAndStateRecords",
     WmfWriter()
         .Add(0x0416, {4, 3, 2, 1})
         .Add(0x0415, {8, 7, 6, 5})
         .Add(0x001E, {})
         .Add(0x0127, {-1})
         .Add(0x0103, {8})
         .Add(0x0102, {1})
         .Add(0x0106, {2})
         .Add(0x012E, {24}),
     {"IntersectClipRect 1 2 3 4", "ExcludeClipRect 5 6 7 8", "SaveDc", "RestoreDc -1",
      "SetMapMode 8", "SetBkMode 1", "SetPolyFillMode 2", "SetTextAlign 24"}},
    // A short record draws and creates nothing; a short creation still takes its slot, so that
    // the objects after it keep the indices the file refers to them by.
    {"BarePenTakesItsSlotAndCreatesNothing",
     WmfWriter().Add(0x02FA, {}).Add(0x02FC, {0, 0xFF00, 0, 0}).Add(0x012D, {1}),
     {"CreateBrush 1 style 0 colour 00ff00 hatch 0", "SelectObject 000001"}},
    {"LineToWithoutItsPointIsSkipped",
     WmfWriter().Add(0x0213, {}).Add(0x0213, {4}).Add(0x041B, {40, 30, 2, 1}),
     {"Rectangle 1 2 30 40"}},
    {"RecordRunningPastTheDataEndsPlaybackThere",
     WmfWriter().Add(0x041B, {4, 3, 2, 1}).Raw({0xFF, 0, 0, 0, 0x1B, 0x04, 1, 0}),
     {"Rectangle 1 2 3 4"}},
};

INSTANTIATE_TEST_SUITE_P(Records, WmfDecode, ::testing::ValuesIn(kWmfCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
