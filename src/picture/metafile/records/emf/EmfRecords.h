#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "picture/metafile/records/Bytes.h"

// The record types an enhanced metafile's player knows, each with the size of its fixed part,
// and the one walk over a file's records that every reader of the records shares.
namespace emf_records {

// Record types ([MS-EMF] 2.1.1 RecordType).
enum RecordType : std::uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kSetBrushOrgEx = 13,
  kEof = 14,
  kSetPixelV = 15,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kOffsetClipRgn = 26,
  kMoveToEx = 27,
  kSetMetaRgn = 28,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kAngleArc = 41,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kCreatePalette = 49,
  kExtFloodFill = 53,
  kLineTo = 54,
  kArcTo = 55,
  kPolyDraw = 56,
  kSetArcDirection = 57,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kComment = 70,
  kFillRgn = 71,
  kFrameRgn = 72,
  kInvertRgn = 73,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kMaskBlt = 78,
  kPlgBlt = 79,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94,
  kExtCreatePen = 95,
  kSmallTextOut = 108,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
  kGradientFill = 118,
};

// A record type the player draws: the bytes of its fixed part, type and size included, and
// its name in Microsoft's documentation, for diagnostics.
struct RecordInfo {
  std::uint32_t type;
  std::uint32_t min_size;
  const char* name;
};

// The type's row of the table, or nullptr for a type the player leaves out (comments, EMF+,
// records it doesn't draw).
const RecordInfo* FindRecord(std::uint32_t type);

struct Record {
  std::uint32_t type = 0;
  Bytes bytes;  // the whole record, header included
};

// The records from offset `first` on: each at least 8 bytes, a multiple of 4 and inside the
// data. The walk ends at EMR_EOF, at the end of the data, or before a record that breaks
// those rules; in the last case CutShort() says so, and what came before still counts, as
// the platform plays the records before a damaged one.
class RecordWalk {
 public:
  RecordWalk(Bytes file, std::size_t first) : file_(file), at_(first) {}

  std::optional<Record> Next();
  bool CutShort() const { return cut_short_; }

 private:
  Bytes file_;
  std::size_t at_;
  bool done_ = false;
  bool cut_short_ = false;
};

}  // namespace emf_records
