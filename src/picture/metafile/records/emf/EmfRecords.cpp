#include "picture/metafile/records/emf/EmfRecords.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace emf_records {

namespace {

// Sizes from the record definitions of [MS-EMF] 2.3: the 8-byte type and size, then each
// field up to the first one of variable length. The records of points (2.3.5.16 to 2.3.5.33)
// end their fixed part at the count; the text records at the EmrText structure (2.2.5) with
// its rectangle.
constexpr std::array kRecords = {
    RecordInfo{kPolyBezier, 28, "EMR_POLYBEZIER"},
    RecordInfo{kPolygon, 28, "EMR_POLYGON"},
    RecordInfo{kPolyline, 28, "EMR_POLYLINE"},
    RecordInfo{kPolyBezierTo, 28, "EMR_POLYBEZIERTO"},
    RecordInfo{kPolylineTo, 28, "EMR_POLYLINETO"},
    RecordInfo{kPolyPolyline, 32, "EMR_POLYPOLYLINE"},
    RecordInfo{kPolyPolygon, 32, "EMR_POLYPOLYGON"},
    RecordInfo{kSetWindowExtEx, 16, "EMR_SETWINDOWEXTEX"},
    RecordInfo{kSetWindowOrgEx, 16, "EMR_SETWINDOWORGEX"},
    RecordInfo{kSetViewportExtEx, 16, "EMR_SETVIEWPORTEXTEX"},
    RecordInfo{kSetViewportOrgEx, 16, "EMR_SETVIEWPORTORGEX"},
    RecordInfo{kSetBrushOrgEx, 16, "EMR_SETBRUSHORGEX"},
    RecordInfo{kSetPixelV, 20, "EMR_SETPIXELV"},
    RecordInfo{kSetMapMode, 12, "EMR_SETMAPMODE"},
    RecordInfo{kSetBkMode, 12, "EMR_SETBKMODE"},
    RecordInfo{kSetPolyFillMode, 12, "EMR_SETPOLYFILLMODE"},
    RecordInfo{kSetRop2, 12, "EMR_SETROP2"},
    RecordInfo{kSetTextAlign, 12, "EMR_SETTEXTALIGN"},
    RecordInfo{kSetTextColor, 12, "EMR_SETTEXTCOLOR"},
    RecordInfo{kSetBkColor, 12, "EMR_SETBKCOLOR"},
    RecordInfo{kOffsetClipRgn, 16, "EMR_OFFSETCLIPRGN"},
    RecordInfo{kMoveToEx, 16, "EMR_MOVETOEX"},
    RecordInfo{kSetMetaRgn, 8, "EMR_SETMETARGN"},
    RecordInfo{kExcludeClipRect, 24, "EMR_EXCLUDECLIPRECT"},
    RecordInfo{kIntersectClipRect, 24, "EMR_INTERSECTCLIPRECT"},
    RecordInfo{kScaleViewportExtEx, 24, "EMR_SCALEVIEWPORTEXTEX"},
    RecordInfo{kScaleWindowExtEx, 24, "EMR_SCALEWINDOWEXTEX"},
    RecordInfo{kSaveDc, 8, "EMR_SAVEDC"},
    RecordInfo{kRestoreDc, 12, "EMR_RESTOREDC"},
    RecordInfo{kSetWorldTransform, 32, "EMR_SETWORLDTRANSFORM"},
    RecordInfo{kModifyWorldTransform, 36, "EMR_MODIFYWORLDTRANSFORM"},
    RecordInfo{kSelectObject, 12, "EMR_SELECTOBJECT"},
    RecordInfo{kCreatePen, 28, "EMR_CREATEPEN"},
    RecordInfo{kCreateBrushIndirect, 24, "EMR_CREATEBRUSHINDIRECT"},
    RecordInfo{kDeleteObject, 12, "EMR_DELETEOBJECT"},
    RecordInfo{kAngleArc, 28, "EMR_ANGLEARC"},
    RecordInfo{kEllipse, 24, "EMR_ELLIPSE"},
    RecordInfo{kRectangle, 24, "EMR_RECTANGLE"},
    RecordInfo{kRoundRect, 32, "EMR_ROUNDRECT"},
    RecordInfo{kArc, 40, "EMR_ARC"},
    RecordInfo{kChord, 40, "EMR_CHORD"},
    RecordInfo{kPie, 40, "EMR_PIE"},
    RecordInfo{kCreatePalette, 16, "EMR_CREATEPALETTE"},
    RecordInfo{kExtFloodFill, 24, "EMR_EXTFLOODFILL"},
    RecordInfo{kLineTo, 16, "EMR_LINETO"},
    RecordInfo{kArcTo, 40, "EMR_ARCTO"},
    RecordInfo{kPolyDraw, 28, "EMR_POLYDRAW"},
    RecordInfo{kSetArcDirection, 12, "EMR_SETARCDIRECTION"},
    RecordInfo{kBeginPath, 8, "EMR_BEGINPATH"},
    RecordInfo{kEndPath, 8, "EMR_ENDPATH"},
    RecordInfo{kCloseFigure, 8, "EMR_CLOSEFIGURE"},
    RecordInfo{kFillPath, 24, "EMR_FILLPATH"},
    RecordInfo{kStrokeAndFillPath, 24, "EMR_STROKEANDFILLPATH"},
    RecordInfo{kStrokePath, 24, "EMR_STROKEPATH"},
    RecordInfo{kSelectClipPath, 12, "EMR_SELECTCLIPPATH"},
    RecordInfo{kAbortPath, 8, "EMR_ABORTPATH"},
    // The region records up to their RegionData's 32-byte header.
    RecordInfo{kFillRgn, 64, "EMR_FILLRGN"},
    RecordInfo{kFrameRgn, 72, "EMR_FRAMERGN"},
    RecordInfo{kInvertRgn, 60, "EMR_INVERTRGN"},
    RecordInfo{kPaintRgn, 60, "EMR_PAINTRGN"},
    RecordInfo{kExtSelectClipRgn, 16, "EMR_EXTSELECTCLIPRGN"},
    RecordInfo{kBitBlt, 100, "EMR_BITBLT"},
    RecordInfo{kStretchBlt, 108, "EMR_STRETCHBLT"},
    RecordInfo{kMaskBlt, 128, "EMR_MASKBLT"},
    RecordInfo{kPlgBlt, 140, "EMR_PLGBLT"},
    RecordInfo{kSetDiBitsToDevice, 76, "EMR_SETDIBITSTODEVICE"},
    RecordInfo{kStretchDiBits, 80, "EMR_STRETCHDIBITS"},
    RecordInfo{kExtCreateFontIndirectW, 104, "EMR_EXTCREATEFONTINDIRECTW"},
    RecordInfo{kExtTextOutA, 76, "EMR_EXTTEXTOUTA"},
    RecordInfo{kExtTextOutW, 76, "EMR_EXTTEXTOUTW"},
    RecordInfo{kPolyBezier16, 28, "EMR_POLYBEZIER16"},
    RecordInfo{kPolygon16, 28, "EMR_POLYGON16"},
    RecordInfo{kPolyline16, 28, "EMR_POLYLINE16"},
    RecordInfo{kPolyBezierTo16, 28, "EMR_POLYBEZIERTO16"},
    RecordInfo{kPolylineTo16, 28, "EMR_POLYLINETO16"},
    RecordInfo{kPolyPolyline16, 32, "EMR_POLYPOLYLINE16"},
    RecordInfo{kPolyPolygon16, 32, "EMR_POLYPOLYGON16"},
    RecordInfo{kPolyDraw16, 28, "EMR_POLYDRAW16"},
    RecordInfo{kCreateMonoBrush, 32, "EMR_CREATEMONOBRUSH"},
    RecordInfo{kCreateDibPatternBrushPt, 32, "EMR_CREATEDIBPATTERNBRUSHPT"},
    RecordInfo{kExtCreatePen, 52, "EMR_EXTCREATEPEN"},
    RecordInfo{kSmallTextOut, 36, "EMR_SMALLTEXTOUT"},
    RecordInfo{kAlphaBlend, 108, "EMR_ALPHABLEND"},
    RecordInfo{kTransparentBlt, 108, "EMR_TRANSPARENTBLT"},
    RecordInfo{kGradientFill, 36, "EMR_GRADIENTFILL"},
};

constexpr bool SortedByType() {
  for (std::size_t i = 1; i < kRecords.size(); ++i) {
    if (kRecords[i - 1].type >= kRecords[i].type) return false;
  }
  return true;
}
static_assert(SortedByType(), "the record table is searched by halves");

}  // namespace

const RecordInfo* FindRecord(std::uint32_t type) {
  const auto it = std::lower_bound(kRecords.begin(), kRecords.end(), type,
                                   [](const RecordInfo& r, std::uint32_t t) { return r.type < t; });
  return it != kRecords.end() && it->type == type ? &*it : nullptr;
}

std::optional<Record> RecordWalk::Next() {
  if (done_) return std::nullopt;
  if (!file_.Has(at_, 8)) {
    // A few bytes after the last record are the start of one that doesn't fit.
    done_ = true;
    cut_short_ = at_ < file_.Size();
    return std::nullopt;
  }
  const std::uint32_t type = file_.U32(at_);
  const std::uint32_t size = file_.U32(at_ + 4);
  if (size < 8 || size % 4 != 0 || !file_.Has(at_, size)) {
    done_ = true;
    cut_short_ = true;
    return std::nullopt;
  }
  if (type == kEof) {
    done_ = true;
    return std::nullopt;
  }
  Record record{type, file_.Sub(at_, size)};
  at_ += size;
  return record;
}

}  // namespace emf_records
