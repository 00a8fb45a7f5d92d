#include "picture/metafile/records/wmf/WmfRecords.h"

#include <algorithm>
#include <array>

namespace wmf_records {

namespace {

// Sizes from the record definitions of [MS-WMF] 2.3: the 4-byte size and 2-byte function,
// then each parameter up to the first one of variable length. The bitmap records without a
// bitmap are shorter than with one; their row holds the shorter form.
constexpr std::array kRecords = {
    RecordInfo{kSaveDc, 6, false, "META_SAVEDC"},
    RecordInfo{kCreatePalette, 10, true, "META_CREATEPALETTE"},
    RecordInfo{kSetBkMode, 8, false, "META_SETBKMODE"},
    RecordInfo{kSetMapMode, 8, false, "META_SETMAPMODE"},
    RecordInfo{kSetRop2, 8, false, "META_SETROP2"},
    RecordInfo{kSetPolyFillMode, 8, false, "META_SETPOLYFILLMODE"},
    RecordInfo{kSetTextCharExtra, 8, false, "META_SETTEXTCHAREXTRA"},
    RecordInfo{kRestoreDc, 8, false, "META_RESTOREDC"},
    RecordInfo{kSelectClipRegion, 8, false, "META_SELECTCLIPREGION"},
    RecordInfo{kSelectObject, 8, false, "META_SELECTOBJECT"},
    RecordInfo{kSetTextAlign, 8, false, "META_SETTEXTALIGN"},
    RecordInfo{kDibCreatePatternBrush, 10, true, "META_DIBCREATEPATTERNBRUSH"},
    RecordInfo{kDeleteObject, 8, false, "META_DELETEOBJECT"},
    RecordInfo{kCreatePatternBrush, 6, true, "META_CREATEPATTERNBRUSH"},
    RecordInfo{kSetBkColor, 10, false, "META_SETBKCOLOR"},
    RecordInfo{kSetTextColor, 10, false, "META_SETTEXTCOLOR"},
    RecordInfo{kSetWindowOrg, 10, false, "META_SETWINDOWORG"},
    RecordInfo{kSetWindowExt, 10, false, "META_SETWINDOWEXT"},
    RecordInfo{kSetViewportOrg, 10, false, "META_SETVIEWPORTORG"},
    RecordInfo{kSetViewportExt, 10, false, "META_SETVIEWPORTEXT"},
    RecordInfo{kOffsetWindowOrg, 10, false, "META_OFFSETWINDOWORG"},
    RecordInfo{kOffsetViewportOrg, 10, false, "META_OFFSETVIEWPORTORG"},
    RecordInfo{kLineTo, 10, false, "META_LINETO"},
    RecordInfo{kMoveTo, 10, false, "META_MOVETO"},
    RecordInfo{kOffsetClipRgn, 10, false, "META_OFFSETCLIPRGN"},
    RecordInfo{kFillRegion, 10, false, "META_FILLREGION"},
    RecordInfo{kFrameRegion, 14, false, "META_FRAMEREGION"},
    RecordInfo{kInvertRegion, 8, false, "META_INVERTREGION"},
    RecordInfo{kPaintRegion, 8, false, "META_PAINTREGION"},
    RecordInfo{kCreatePenIndirect, 16, true, "META_CREATEPENINDIRECT"},
    RecordInfo{kCreateFontIndirect, 24, true, "META_CREATEFONTINDIRECT"},
    RecordInfo{kCreateBrushIndirect, 14, true, "META_CREATEBRUSHINDIRECT"},
    RecordInfo{kPolygon, 8, false, "META_POLYGON"},
    RecordInfo{kPolyline, 8, false, "META_POLYLINE"},
    RecordInfo{kScaleWindowExt, 14, false, "META_SCALEWINDOWEXT"},
    RecordInfo{kScaleViewportExt, 14, false, "META_SCALEVIEWPORTEXT"},
    RecordInfo{kExcludeClipRect, 14, false, "META_EXCLUDECLIPRECT"},
    RecordInfo{kIntersectClipRect, 14, false, "META_INTERSECTCLIPRECT"},
    RecordInfo{kEllipse, 14, false, "META_ELLIPSE"},
    RecordInfo{kRectangle, 14, false, "META_RECTANGLE"},
    RecordInfo{kSetPixel, 14, false, "META_SETPIXEL"},
    RecordInfo{kFloodFill, 14, false, "META_FLOODFILL"},
    RecordInfo{kExtFloodFill, 16, false, "META_EXTFLOODFILL"},
    RecordInfo{kTextOut, 8, false, "META_TEXTOUT"},
    RecordInfo{kPolyPolygon, 8, false, "META_POLYPOLYGON"},
    RecordInfo{kRoundRect, 18, false, "META_ROUNDRECT"},
    RecordInfo{kPatBlt, 18, false, "META_PATBLT"},
    RecordInfo{kCreateRegion, 28, true, "META_CREATEREGION"},
    RecordInfo{kArc, 22, false, "META_ARC"},
    RecordInfo{kPie, 22, false, "META_PIE"},
    RecordInfo{kChord, 22, false, "META_CHORD"},
    RecordInfo{kDibBitBlt, 22, false, "META_DIBBITBLT"},
    RecordInfo{kExtTextOut, 14, false, "META_EXTTEXTOUT"},
    RecordInfo{kDibStretchBlt, 26, false, "META_DIBSTRETCHBLT"},
    RecordInfo{kSetDibToDev, 24, false, "META_SETDIBTODEV"},
    RecordInfo{kStretchDib, 28, false, "META_STRETCHDIB"},
};

}  // namespace

const RecordInfo* FindRecord(std::uint16_t function) {
  // Functions are not ordered by number in a way worth keeping by hand; the table is short.
  const auto it = std::find_if(kRecords.begin(), kRecords.end(),
                               [&](const RecordInfo& r) { return r.function == function; });
  return it != kRecords.end() ? &*it : nullptr;
}

std::optional<Record> RecordWalk::Next() {
  if (done_) return std::nullopt;
  if (!file_.Has(at_, 6)) {
    done_ = true;
    cut_short_ = at_ < file_.Size();
    return std::nullopt;
  }
  const std::uint64_t bytes = std::uint64_t(file_.U32(at_)) * 2;
  const std::uint16_t function = file_.U16(at_ + 4);
  if (function == kEof) {
    done_ = true;
    return std::nullopt;
  }
  if (bytes < 6 || bytes > file_.Size() - at_) {
    done_ = true;
    cut_short_ = true;
    return std::nullopt;
  }
  Record record{function, file_.Sub(at_, static_cast<std::size_t>(bytes))};
  at_ += static_cast<std::size_t>(bytes);
  return record;
}

}  // namespace wmf_records
