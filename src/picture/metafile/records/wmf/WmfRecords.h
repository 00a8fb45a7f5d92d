#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "picture/metafile/records/Bytes.h"

// The record functions a Windows metafile's player knows, each with the size of its fixed
// part, and the one walk over a file's records that every reader of the records shares.
namespace wmf_records {

// Record functions ([MS-WMF] 2.1.1.1 RecordType).
enum RecordFunction : std::uint16_t {
  kEof = 0x0000,
  kSetBkColor = 0x0201,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kSetTextCharExtra = 0x0108,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kScaleWindowExt = 0x0410,
  kOffsetViewportOrg = 0x0211,
  kScaleViewportExt = 0x0412,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kArc = 0x0817,
  kEllipse = 0x0418,
  kPie = 0x081A,
  kRectangle = 0x041B,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kSaveDc = 0x001E,
  kSetPixel = 0x041F,
  kFloodFill = 0x0419,
  kExtFloodFill = 0x0548,
  kOffsetClipRgn = 0x0220,
  kTextOut = 0x0521,
  kBitBlt = 0x0922,
  kStretchBlt = 0x0B23,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kRestoreDc = 0x0127,
  kFillRegion = 0x0228,
  kFrameRegion = 0x0429,
  kInvertRegion = 0x012A,
  kPaintRegion = 0x012B,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kChord = 0x0830,
  kExtTextOut = 0x0A32,
  kSetDibToDev = 0x0D33,
  kPolyPolygon = 0x0538,
  kDibBitBlt = 0x0940,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
  kDeleteObject = 0x01F0,
  kCreatePalette = 0x00F7,
  kCreatePatternBrush = 0x01F9,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kCreateRegion = 0x06FF,
  kDibCreatePatternBrush = 0x0142,
};

// A record function the player plays: the bytes of its fixed part, size and function
// included; whether it takes a slot of the object table; its name, for diagnostics.
struct RecordInfo {
  std::uint16_t function;
  std::uint32_t min_size;
  bool creates_object;
  const char* name;
};

// The function's row of the table, or nullptr for one the player leaves out (escapes,
// palette changes, records it doesn't draw).
const RecordInfo* FindRecord(std::uint16_t function);

struct Record {
  std::uint16_t function = 0;
  Bytes bytes;  // the whole record, size and function included
};

// The records from offset `first` on: each at least three words and inside the data. The
// walk ends at META_EOF, at the end of the data, or before a record that breaks those rules;
// in the last case CutShort() says so, and what came before still counts, as the platform
// plays the records before a damaged one.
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

}  // namespace wmf_records
