#include "picture/metafile/records/emf/EmfReader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "picture/metafile/records/PathRecords.h"
#include "picture/metafile/records/RecordDib.h"
#include "picture/metafile/records/emf/EmfRecords.h"
#include "picture/metafile/text/Charsets.h"

using namespace emf_records;

namespace {

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kMinHeaderSize = 88;
// Points in one record: far more than any drawing needs, few enough to draw in bounded time.
constexpr std::uint32_t kMaxPoints = 1u << 22;
constexpr std::uint32_t kMaxPolygons = 1u << 20;

QRect ReadBox(Bytes r, std::size_t at) {
  QRect box;
  box.setCoords(r.I32(at), r.I32(at + 4), r.I32(at + 8), r.I32(at + 12));
  return box;
}

QPoint ReadPoint(Bytes r, std::size_t at) { return QPoint(r.I32(at), r.I32(at + 4)); }

Colour ReadColour(Bytes r, std::size_t at) { return r.U32(at) & 0xFFFFFF; }

// A rectangle given as origin and extent, each held to ±2^28 so that QRect's right and
// bottom (origin + extent - 1) and the player's sums stay within int.
QRect Extent(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  static constexpr std::int32_t kLimit = 1 << 28;
  auto held = [](std::int32_t v) { return std::clamp(v, -kLimit, kLimit); };
  return QRect(held(x), held(y), held(width), held(height));
}

class EmfPlayer {
 public:
  EmfPlayer(const EmfHeader& header, MetafileOutput& out, const ReadLimits& bitmap_limits,
            PlaybackStats& stats)
      : header_(header), out_(out), bitmap_limits_(bitmap_limits), stats_(stats) {}
  void Play(std::uint32_t type, Bytes r);

 private:
  bool ValidSlot(std::uint32_t slot) const { return slot != 0 && slot < header_.handles; }
  // Points: 32-bit (8 bytes each) or 16-bit (4 bytes each) from `at`.
  bool ReadPoints(Bytes r, std::size_t at, std::uint32_t count, bool small,
                  std::vector<QPoint>& points) const;
  void Poly(std::uint32_t type, Bytes r, bool small);
  void PolyPoly(Bytes r, bool polygons, bool small);
  void Text(Bytes r, bool wide);
  void Font(Bytes r);
  void Pen(Bytes r);
  void ExtPen(Bytes r);
  void PatternBrush(Bytes r, bool mono);
  void ClipRegion(Bytes r);
  // A RegionData of `size` bytes at `at`; false when it doesn't fit the record.
  bool ReadRegion(Bytes r, std::size_t at, std::uint32_t size, std::vector<QRect>& rects) const;
  void Region(std::uint32_t type, Bytes r);
  void Blt(std::uint32_t type, Bytes r);
  void DiBits(std::uint32_t type, Bytes r);
  void MaskedBlt(std::uint32_t type, Bytes r);
  void SmallText(Bytes r);
  void Gradient(Bytes r);
  void PolyDraw(std::uint32_t type, Bytes r);
  // The record's bitmap, or none (counted when refused for its memory). `monochrome`: a 1-bit
  // DIB decoded as black and white whatever its colour table (DecodeMonochromeDib).
  RecordDib Dib(Bytes r, std::size_t offsets_at, std::optional<QRect> source, SourceRows rows,
                bool monochrome = false);

  const EmfHeader& header_;
  MetafileOutput& out_;
  const ReadLimits& bitmap_limits_;
  PlaybackStats& stats_;
  // Character sets of the fonts, for the 8-bit text records.
  std::map<std::uint32_t, std::uint8_t> font_char_sets_;
  std::uint8_t char_set_ = 0;
};

bool EmfPlayer::ReadPoints(Bytes r, std::size_t at, std::uint32_t count, bool small,
                           std::vector<QPoint>& points) const {
  const std::size_t size = small ? 4 : 8;
  if (count > kMaxPoints || !r.HasItems(at, count, size)) return false;
  points.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t p = at + i * size;
    points[i] = small ? QPoint(r.I16(p), r.I16(p + 2)) : ReadPoint(r, p);
  }
  return true;
}

RecordDib EmfPlayer::Dib(Bytes r, std::size_t offsets_at, std::optional<QRect> source,
                         SourceRows rows, bool monochrome) {
  // Four 32-bit fields: the offset and size of the BITMAPINFO, then of the bits.
  const Bytes info = r.Sub(r.U32(offsets_at), r.U32(offsets_at + 4));
  // Refused for its memory from its header alone, or paid for before it is decoded.
  if (record_dib::RasterBytes(info) > double(bitmap_limits_.max_raster_bytes)) {
    ++stats_.refused_bitmaps;
    return {};
  }
  if (!out_.Afford(record_dib::Pixels(info))) return {};
  const Bytes bits = r.Sub(r.U32(offsets_at + 8), r.U32(offsets_at + 12));
  RecordDib dib = monochrome ? DecodeMonochromeDib(info, bits, bitmap_limits_)
                             : DecodeRecordDib(info, bits, source, rows, bitmap_limits_);
  if (dib.refused_for_memory) ++stats_.refused_bitmaps;
  return dib;
}

void EmfPlayer::Poly(std::uint32_t type, Bytes r, bool small) {
  // [MS-EMF] 2.3.5.16 to 2.3.5.29: bounds, a count, the points.
  std::vector<QPoint> points;
  if (!ReadPoints(r, 28, r.U32(24), small, points)) return;
  switch (type) {
    case kPolyBezier:
    case kPolyBezier16:
      out_.PolyBezier(points);
      break;
    case kPolygon:
    case kPolygon16:
      out_.Polygon(points);
      break;
    case kPolyline:
    case kPolyline16:
      out_.Polyline(points);
      break;
    case kPolyBezierTo:
    case kPolyBezierTo16:
      out_.PolyBezierTo(points);
      break;
    case kPolylineTo:
    case kPolylineTo16:
      out_.PolylineTo(points);
      break;
    default:
      break;
  }
}

void EmfPlayer::PolyPoly(Bytes r, bool polygons, bool small) {
  // [MS-EMF] 2.3.5.30 to 2.3.5.33: bounds, the number of figures, the total of points, the
  // count of each figure, the points. The counts must add up to the total.
  const std::uint32_t figures = r.U32(24);
  const std::uint32_t total = r.U32(28);
  if (figures > kMaxPolygons || !r.HasItems(32, figures, 4)) return;
  std::vector<QPoint> points;
  if (!ReadPoints(r, 32 + std::size_t(figures) * 4, total, small, points)) return;
  std::vector<std::vector<QPoint>> shapes;
  shapes.reserve(figures);
  std::uint64_t used = 0;
  for (std::uint32_t i = 0; i < figures; ++i) {
    const std::uint32_t n = r.U32(32 + std::size_t(i) * 4);
    if (n > total - used) return;
    shapes.emplace_back(points.begin() + std::ptrdiff_t(used),
                        points.begin() + std::ptrdiff_t(used + n));
    used += n;
  }
  if (polygons) {
    out_.PolyPolygon(shapes);
  } else {
    out_.PolyPolyline(shapes);
  }
}

void EmfPlayer::Text(Bytes r, bool wide) {
  // [MS-EMF] 2.3.5.7 EMR_EXTTEXTOUTW and 2.2.5 EmrText: the reference point, the characters,
  // the options, the rectangle (absent with ETO_NO_RECT) and the advances, both at offsets
  // from the record's start.
  TextRun text;
  text.reference = ReadPoint(r, 36);
  const std::uint32_t count = r.U32(44);
  const std::uint32_t off_string = r.U32(48);
  text.options = r.U32(52);
  std::size_t off_dx_at = 72;
  if (text.options & gdi::kEtoNoRect) {
    off_dx_at = 56;
    text.options &= ~(gdi::kEtoOpaque | gdi::kEtoClipped);
  } else {
    text.rect = ReadBox(r, 56);
  }
  const std::uint32_t off_dx = r.U32(off_dx_at);
  const std::size_t char_size = wide ? 2 : 1;
  if (!r.HasItems(off_string, count, char_size)) return;
  // Glyph indices name glyphs of the font, not characters, 16 or 8 bits each, whatever the
  // font's character set.
  const bool glyphs = (text.options & gdi::kEtoGlyphIndex) != 0;
  if (glyphs && !wide) {
    QString s;
    s.reserve(static_cast<qsizetype>(count));
    for (std::uint32_t i = 0; i < count; ++i) s.append(QChar(char16_t(r.U8(off_string + i))));
    text.text = s;
  } else if (wide) {
    QString s;
    s.reserve(static_cast<qsizetype>(count));
    for (std::uint32_t i = 0; i < count; ++i) s.append(QChar(r.U16(off_string + i * 2)));
    text.text = s;
  } else {
    text.text = charsets::Decode(r.Data() + off_string, count, char_set_).text;
  }
  const std::size_t per_char = (text.options & gdi::kEtoPdy) ? 2 : 1;
  if (off_dx != 0 && r.HasItems(off_dx, std::uint64_t(count) * per_char, 4)) {
    text.dx.resize(count * per_char);
    for (std::size_t i = 0; i < text.dx.size(); ++i) text.dx[i] = r.I32(off_dx + i * 4);
  }
  // A multi-byte character set gives one advance per byte, not per character.
  if (!wide && !glyphs && !text.dx.empty()) {
    text.dx = charsets::AdvancesPerUnit(charsets::Decode(r.Data() + off_string, count, char_set_),
                                        text.dx, per_char == 2);
  }
  out_.TextOut(text);
}

void EmfPlayer::Font(Bytes r) {
  // [MS-EMF] 2.3.7.8 EMR_EXTCREATEFONTINDIRECTW: the object index and a LogFont (92 bytes),
  // which may be followed by more that this player doesn't use.
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot)) return;
  LogicalFont font;
  font.height = r.I32(12);
  font.width = r.I32(16);
  font.escapement = r.I32(20);
  font.orientation = r.I32(24);
  font.weight = r.I32(28);
  font.italic = r.U8(32) != 0;
  font.underline = r.U8(33) != 0;
  font.strike_out = r.U8(34) != 0;
  font.char_set = r.U8(35);
  font.quality = r.U8(38);
  font.pitch_and_family = r.U8(39);
  QString face;
  for (std::size_t i = 0; i < 32; ++i) {
    const char16_t c = r.U16(40 + i * 2);
    if (c == 0) break;
    face.append(QChar(c));
  }
  font.face = face;
  font_char_sets_[slot] = font.char_set;
  out_.CreateFont(slot, font);
}

void EmfPlayer::Pen(Bytes r) {
  // [MS-EMF] 2.3.7.7 EMR_CREATEPEN: index, LogPen (style, width as a point, colour).
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot)) return;
  LogicalPen pen;
  pen.style = r.U32(12);
  pen.width = r.I32(16);
  pen.colour = ReadColour(r, 24);
  out_.CreatePen(slot, pen);
}

void EmfPlayer::ExtPen(Bytes r) {
  // [MS-EMF] 2.3.7.9 EMR_EXTCREATEPEN: index, an optional DIB, then LogPenEx at 28.
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot)) return;
  LogicalPen pen;
  pen.style = r.U32(28);
  pen.width = static_cast<std::int32_t>(std::min<std::uint32_t>(r.U32(32), INT32_MAX));
  const std::uint32_t brush_style = r.U32(36);
  pen.colour = ReadColour(r, 40);
  if (brush_style == gdi::kBsNull) pen.style = (pen.style & ~gdi::kPsStyleMask) | gdi::kPsNull;
  if (brush_style == gdi::kBsHatched) {
    pen.brush = LogicalBrush{gdi::kBsHatched, pen.colour, r.U32(44), nullptr};
  } else if (brush_style == gdi::kBsPattern || brush_style == gdi::kBsDibPattern ||
             brush_style == gdi::kBsDibPatternPt) {
    // The DIB at the record's offsets; with a pattern style the colour field holds the DIB's
    // colour usage, and a 1-bit pattern of palette indices takes the text and background
    // colours, as a pattern brush's does.
    const bool monochrome = record_dib::IsMonochrome(r.Sub(r.U32(12), r.U32(16))) &&
                            (brush_style == gdi::kBsPattern || r.U32(40) != gdi::kDibRgbColors);
    LogicalBrush brush;
    brush.style = monochrome ? gdi::kBsPattern : gdi::kBsDibPatternPt;
    brush.pattern = Dib(r, 12, std::nullopt, SourceRows::FromTop, monochrome).image;
    if (brush.pattern) pen.brush = brush;
  }
  const std::uint32_t entries = r.U32(48);
  if (entries <= 16 && r.HasItems(52, entries, 4)) {
    for (std::uint32_t i = 0; i < entries; ++i) pen.dashes.push_back(r.U32(52 + i * 4));
  }
  out_.CreatePen(slot, pen);
}

void EmfPlayer::PatternBrush(Bytes r, bool mono) {
  // [MS-EMF] 2.3.7.4 EMR_CREATEDIBPATTERNBRUSHPT, 2.3.7.5 EMR_CREATEMONOBRUSH.
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot)) return;
  LogicalBrush brush;
  brush.style = mono ? gdi::kBsPattern : gdi::kBsDibPatternPt;
  // A 1-bit pattern without colours of its own (a mono brush, or palette indices) is drawn
  // in the text and background colours.
  const bool monochrome = record_dib::IsMonochrome(r.Sub(r.U32(16), r.U32(20))) &&
                          (mono || r.U32(12) != gdi::kDibRgbColors);
  if (monochrome) brush.style = gdi::kBsPattern;
  brush.pattern = Dib(r, 16, std::nullopt, SourceRows::FromTop, monochrome).image;
  out_.CreateBrush(slot, brush);
}

void EmfPlayer::ClipRegion(Bytes r) {
  // [MS-EMF] 2.3.2.2 EMR_EXTSELECTCLIPRGN: the size of the region data, the mode, then
  // RegionData: a 32-byte header (its count of rectangles at 8) and the rectangles.
  const std::uint32_t data_size = r.U32(8);
  const int mode = r.I32(12);
  std::vector<QRect> rects;
  if (data_size >= 32 && r.Has(16, data_size)) {
    if (!ReadRegion(r, 16, data_size, rects)) return;
  } else if (mode != gdi::kRgnCopy) {
    return;
  }
  out_.SelectClipRegion(rects, mode);
}

bool EmfPlayer::ReadRegion(Bytes r, std::size_t at, std::uint32_t size,
                           std::vector<QRect>& rects) const {
  // [MS-EMF] 2.2.24 RegionData: a 32-byte header with the count of rectangles at 8, then the
  // rectangles, all inside the `size` bytes the record gives it.
  if (size < 32 || !r.Has(at, size)) return false;
  const std::uint32_t count = r.U32(at + 8);
  if (count > kMaxPoints || !r.Sub(at, size).HasItems(32, count, 16)) return false;
  rects.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) rects.push_back(ReadBox(r, at + 32 + i * 16));
  return true;
}

void EmfPlayer::Region(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.5.10 EMR_FILLRGN, 2.3.5.11 EMR_FRAMERGN, 2.3.5.13 EMR_INVERTRGN, 2.3.5.34
  // EMR_PAINTRGN: bounds, the size of the region data, the brush's index (fill and frame), the
  // frame's width and height (frame), then the RegionData in device units.
  const bool brush = type == kFillRgn || type == kFrameRgn;
  const std::size_t data_at = type == kFrameRgn ? 40 : brush ? 32 : 28;
  std::vector<QRect> rects;
  if (!ReadRegion(r, data_at, r.U32(24), rects)) return;
  const std::uint32_t brush_slot = brush ? r.U32(28) : 0;
  if (brush && !(brush_slot & gdi::kStockFlag) && !ValidSlot(brush_slot)) return;
  switch (type) {
    case kFillRgn:
      out_.DrawRegion(rects, RegionPaint::kFill, brush_slot, QSize(0, 0));
      break;
    case kFrameRgn:
      out_.DrawRegion(rects, RegionPaint::kFrame, brush_slot, QSize(r.I32(32), r.I32(36)));
      break;
    case kInvertRgn:
      out_.DrawRegion(rects, RegionPaint::kInvert, 0, QSize(0, 0));
      break;
    case kPaintRgn:
      out_.DrawRegion(rects, RegionPaint::kPaint, 0, QSize(0, 0));
      break;
    default:
      break;
  }
}

void EmfPlayer::Blt(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.1.2 EMR_BITBLT and 2.3.1.6 EMR_STRETCHBLT: the destination, the raster
  // operation, the source's origin, and a DIB unless the operation uses no source.
  // EMR_ALPHABLEND and EMR_TRANSPARENTBLT ([MS-EMF] 2.3.1.1, 2.3.1.9) share the layout of
  // EMR_STRETCHBLT, with a BLENDFUNCTION or the transparent colour in the operation's place.
  const bool blend = type == kAlphaBlend;
  const bool keyed = type == kTransparentBlt;
  const bool stretch = type != kBitBlt;
  const QRect dest = Extent(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
  const std::uint32_t rop = blend || keyed ? gdi::kSrcCopy : r.U32(40);
  const std::uint32_t cb_bmi = r.U32(88);
  if (cb_bmi == 0) {
    if (!blend && !keyed) out_.PatBlt(dest, rop);
    return;
  }
  const QRect source = stretch ? Extent(r.I32(44), r.I32(48), r.I32(100), r.I32(104))
                               : Extent(r.I32(44), r.I32(48), dest.width(), dest.height());
  const RecordDib dib = Dib(r, 84, source, SourceRows::FromTop);
  if (!dib.image) return;
  BitmapBlit bitmap;
  bitmap.dest = dest;
  bitmap.source = dib.source;
  bitmap.image = dib.image;
  bitmap.rop = rop;
  if (keyed) bitmap.transparent = ReadColour(r, 40);
  if (blend) {
    bitmap.constant_alpha = r.U8(42);
    bitmap.source_alpha = (r.U8(43) & gdi::kAcSrcAlpha) != 0;
    if (bitmap.source_alpha) {
      // The part decoded starts where the source does, held to the DIB.
      const QPoint part_at = source.normalized().topLeft() - dib.source.normalized().topLeft();
      bitmap.image = std::make_shared<const QImage>(record_dib::WithAlpha(
          *dib.image, part_at, r.Sub(r.U32(84), cb_bmi), r.Sub(r.U32(92), r.U32(96))));
    }
  }
  out_.DrawBitmap(bitmap);
}

void EmfPlayer::DiBits(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.1.7 EMR_STRETCHDIBITS and 2.3.1.5 EMR_SETDIBITSTODEVICE.
  const bool stretch = type == kStretchDiBits;
  const QRect source = Extent(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
  if (!stretch && (r.U32(68) != 0)) return;  // banded SetDIBitsToDevice: not drawn
  // A bottom-up DIB's source rectangle counts from its bottom row.
  const RecordDib dib = Dib(r, 48, source, SourceRows::FromBottomOfBottomUp);
  if (!dib.image) return;
  BitmapBlit bitmap;
  bitmap.dest = stretch ? Extent(r.I32(24), r.I32(28), r.I32(72), r.I32(76))
                        : Extent(r.I32(24), r.I32(28), source.width(), source.height());
  bitmap.source = dib.source;
  bitmap.image = dib.image;
  bitmap.rop = stretch ? r.U32(68) : gdi::kSrcCopy;
  out_.DrawBitmap(bitmap);
}

void EmfPlayer::MaskedBlt(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.1.3 EMR_MASKBLT: the destination, the ROP4, the source's origin, its
  // transform and colours, its DIB's offsets at 84, then the mask's origin at 100 and its DIB's
  // offsets at 112. 2.3.1.4 EMR_PLGBLT: three destination points, the source rectangle, its
  // transform and colours, its DIB's offsets at 96, the mask's origin at 112 and its DIB's
  // offsets at 124. PlgBlt copies where the mask is 1 and leaves the destination where it is 0.
  const bool plg = type == kPlgBlt;
  // SRCCOPY where the mask is 1, DSTCOPY's index in the fourth byte where it is 0.
  constexpr std::uint32_t kCopyWhereMasked =
      (std::uint32_t(gdi::Rop3Index(gdi::kDstCopy)) << 24) | gdi::kSrcCopy;
  BitmapBlit bitmap;
  QRect source;
  if (plg) {
    const std::array<QPoint, 3> corners = {ReadPoint(r, 24), ReadPoint(r, 32), ReadPoint(r, 40)};
    source = Extent(r.I32(48), r.I32(52), r.I32(56), r.I32(60));
    if (corners[1].y() == corners[0].y() && corners[2].x() == corners[0].x()) {
      // A rectangle: the ordinary blit, with its rounding of the corners.
      bitmap.dest = Extent(corners[0].x(), corners[0].y(), corners[1].x() - corners[0].x(),
                           corners[2].y() - corners[0].y());
    } else {
      bitmap.dest = Extent(corners[0].x(), corners[0].y(), 1, 1);
      bitmap.parallelogram = corners;
    }
  } else {
    bitmap.dest = Extent(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
    source = Extent(r.I32(44), r.I32(48), bitmap.dest.width(), bitmap.dest.height());
  }
  const std::uint32_t rop4 = plg ? kCopyWhereMasked : r.U32(40);
  const std::size_t source_offsets = plg ? 96 : 84;
  const std::size_t mask_at = plg ? 112 : 100;
  // The foreground operation alone, as a ternary raster operation's code.
  const std::uint32_t foreground = rop4 & 0x00FFFFFF;
  if (r.U32(source_offsets + 4) == 0) {
    // No source bitmap: a pattern operation, drawn where no mask is given.
    if (!plg && r.U32(mask_at + 16) == 0) out_.PatBlt(bitmap.dest, foreground);
    return;
  }
  const RecordDib dib = Dib(r, source_offsets, source, SourceRows::FromTop);
  if (!dib.image) return;
  bitmap.source = dib.source;
  bitmap.image = dib.image;
  bitmap.rop = foreground;
  if (r.U32(mask_at + 16) != 0) {
    // The mask is 1 bit deep; its colour table doesn't matter, only its bits.
    const RecordDib mask = Dib(r, mask_at + 12, std::nullopt, SourceRows::FromTop, true);
    if (!mask.image) return;
    bitmap.mask = mask.image;
    bitmap.mask_origin = QPoint(r.I32(mask_at), r.I32(mask_at + 4));
    bitmap.rop = rop4;
  }
  out_.DrawBitmap(bitmap);
}

void EmfPlayer::SmallText(Bytes r) {
  // [MS-EMF] 2.3.5.37 EMR_SMALLTEXTOUT: the reference point, the count, the options, the
  // graphics mode and scales, the rectangle unless ETO_NO_RECT, then the characters: 8-bit
  // (the low bytes of UTF-16 units) with ETO_SMALL_CHARS, else 16-bit, or glyph indices of
  // those sizes with ETO_GLYPH_INDEX. No advances.
  TextRun text;
  text.reference = ReadPoint(r, 8);
  const std::uint32_t count = r.U32(16);
  text.options = r.U32(20);
  std::size_t at = 36;
  if (text.options & gdi::kEtoNoRect) {
    text.options &= ~(gdi::kEtoOpaque | gdi::kEtoClipped);
  } else {
    if (!r.Has(36, 16)) return;
    text.rect = ReadBox(r, 36);
    at = 52;
  }
  const bool small = (text.options & gdi::kEtoSmallChars) != 0;
  if (!r.HasItems(at, count, small ? 1 : 2)) return;
  QString s;
  s.reserve(static_cast<qsizetype>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    s.append(QChar(small ? char16_t(r.U8(at + i)) : char16_t(r.U16(at + 2 * std::size_t(i)))));
  }
  text.text = s;
  out_.TextOut(text);
}

void EmfPlayer::Gradient(Bytes r) {
  // [MS-EMF] 2.3.5.12 EMR_GRADIENTFILL: bounds, the counts of vertices and of shapes, the mode,
  // the TriVertex objects (16 bytes each), then two (rectangles) or three (triangles) 32-bit
  // vertex indices per shape.
  const std::uint32_t count = r.U32(24);
  const std::uint32_t shape_count = r.U32(28);
  const std::uint32_t mode = r.U32(32);
  if (mode > gdi::kGradientFillTriangle || count > kMaxPoints || shape_count > kMaxPoints) return;
  const std::size_t corners = mode == gdi::kGradientFillTriangle ? 3 : 2;
  const std::size_t shapes_at = 36 + std::size_t(count) * 16;
  if (!r.HasItems(36, count, 16) || !r.HasItems(shapes_at, shape_count, corners * 4)) return;
  std::vector<GradientVertex> vertices(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 36 + i * 16;
    vertices[i] = {ReadPoint(r, at), r.U16(at + 8), r.U16(at + 10), r.U16(at + 12)};
  }
  std::vector<GradientShape> shapes(shape_count, GradientShape{0, 0, 0});
  for (std::size_t i = 0; i < shape_count; ++i) {
    for (std::size_t k = 0; k < corners; ++k) {
      shapes[i][k] = r.U32(shapes_at + (i * corners + k) * 4);
    }
  }
  out_.GradientFill(vertices, shapes, mode);
}

void EmfPlayer::PolyDraw(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.5.26, 2.3.5.27: bounds, the count, the points, then a type byte each.
  const bool small = type == kPolyDraw16;
  const std::uint32_t count = r.U32(24);
  std::vector<QPoint> points;
  if (!ReadPoints(r, 28, count, small, points)) return;
  const std::size_t types_at = 28 + std::size_t(count) * (small ? 4 : 8);
  if (!r.Has(types_at, count)) return;
  const std::vector<std::uint8_t> types(r.Data() + types_at, r.Data() + types_at + count);
  path_records::PolyDraw(out_, points, types);
}

void EmfPlayer::Play(std::uint32_t type, Bytes r) {
  switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
      Poly(type, r, false);
      break;
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
      Poly(type, r, true);
      break;
    case kPolyPolyline:
    case kPolyPolygon:
      PolyPoly(r, type == kPolyPolygon, false);
      break;
    case kPolyPolyline16:
    case kPolyPolygon16:
      PolyPoly(r, type == kPolyPolygon16, true);
      break;
    case kSetWindowExtEx:
      out_.SetWindowExt(QSize(r.I32(8), r.I32(12)));
      break;
    case kSetWindowOrgEx:
      out_.SetWindowOrg(ReadPoint(r, 8));
      break;
    case kSetViewportExtEx:
      out_.SetViewportExt(QSize(r.I32(8), r.I32(12)));
      break;
    case kSetViewportOrgEx:
      out_.SetViewportOrg(ReadPoint(r, 8));
      break;
    case kSetBrushOrgEx:
      out_.SetBrushOrg(ReadPoint(r, 8));
      break;
    case kSetPixelV:
      out_.SetPixel(ReadPoint(r, 8), ReadColour(r, 16));
      break;
    case kExtFloodFill:
      out_.ExtFloodFill(ReadPoint(r, 8), ReadColour(r, 16), r.I32(20));
      break;
    case kSetMapMode:
      out_.SetMapMode(r.I32(8));
      break;
    case kSetBkMode:
      out_.SetBkMode(r.I32(8));
      break;
    case kSetPolyFillMode:
      out_.SetPolyFillMode(r.I32(8));
      break;
    case kSetRop2:
      out_.SetRop2(r.I32(8));
      break;
    case kSetTextAlign:
      out_.SetTextAlign(r.U32(8));
      break;
    case kSetTextColor:
      out_.SetTextColour(ReadColour(r, 8));
      break;
    case kSetBkColor:
      out_.SetBkColour(ReadColour(r, 8));
      break;
    case kOffsetClipRgn:
      out_.OffsetClipRegion(ReadPoint(r, 8));
      break;
    case kMoveToEx:
      out_.MoveTo(ReadPoint(r, 8));
      break;
    case kSetMetaRgn:
      out_.SetMetaRegion();
      break;
    case kExcludeClipRect:
      out_.ExcludeClipRect(ReadBox(r, 8));
      break;
    case kIntersectClipRect:
      out_.IntersectClipRect(ReadBox(r, 8));
      break;
    case kScaleViewportExtEx:
      out_.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      break;
    case kScaleWindowExtEx:
      out_.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      break;
    case kSaveDc:
      out_.SaveDc();
      break;
    case kRestoreDc:
      out_.RestoreDc(r.I32(8));
      break;
    case kSetWorldTransform:
    case kModifyWorldTransform: {
      const QTransform t(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
      out_.ModifyWorldTransform(t, type == kSetWorldTransform ? gdi::kMwtSet : r.I32(32));
      break;
    }
    case kSelectObject: {
      const std::uint32_t slot = r.U32(8);
      if (!(slot & gdi::kStockFlag) && !ValidSlot(slot)) break;
      if (const auto it = font_char_sets_.find(slot); it != font_char_sets_.end()) {
        char_set_ = it->second;
      } else if (slot & gdi::kStockFlag) {
        const std::uint32_t stock = slot & ~gdi::kStockFlag;
        if (stock >= gdi::kOemFixedFont && stock <= gdi::kDefaultGuiFont) char_set_ = 0;
      }
      out_.SelectObject(slot);
      break;
    }
    case kCreatePen:
      Pen(r);
      break;
    case kExtCreatePen:
      ExtPen(r);
      break;
    case kCreateBrushIndirect: {
      const std::uint32_t slot = r.U32(8);
      if (!ValidSlot(slot)) break;
      LogicalBrush brush;
      brush.style = r.U32(12);
      brush.colour = ReadColour(r, 16);
      brush.hatch = r.U32(20);
      out_.CreateBrush(slot, brush);
      break;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt:
      PatternBrush(r, type == kCreateMonoBrush);
      break;
    case kCreatePalette:
      if (ValidSlot(r.U32(8))) out_.CreatePalette(r.U32(8));
      break;
    case kDeleteObject:
      if (ValidSlot(r.U32(8))) {
        font_char_sets_.erase(r.U32(8));
        out_.DeleteObject(r.U32(8));
      }
      break;
    case kEllipse:
      out_.Ellipse(ReadBox(r, 8));
      break;
    case kRectangle:
      out_.Rectangle(ReadBox(r, 8));
      break;
    case kRoundRect:
      out_.RoundRect(ReadBox(r, 8), QSize(r.I32(24), r.I32(28)));
      break;
    case kArc:
      out_.Arc(ReadBox(r, 8), ReadPoint(r, 24), ReadPoint(r, 32));
      break;
    case kArcTo:
      out_.ArcTo(ReadBox(r, 8), ReadPoint(r, 24), ReadPoint(r, 32));
      break;
    case kChord:
      out_.Chord(ReadBox(r, 8), ReadPoint(r, 24), ReadPoint(r, 32));
      break;
    case kPie:
      out_.Pie(ReadBox(r, 8), ReadPoint(r, 24), ReadPoint(r, 32));
      break;
    case kLineTo:
      out_.LineTo(ReadPoint(r, 8));
      break;
    case kSetArcDirection:
      out_.SetArcDirection(r.I32(8));
      break;
    case kBeginPath:
      out_.BeginPath();
      break;
    case kEndPath:
      out_.EndPath();
      break;
    case kCloseFigure:
      out_.CloseFigure();
      break;
    case kFillPath:
      out_.FillPath();
      break;
    case kStrokeAndFillPath:
      out_.StrokeAndFillPath();
      break;
    case kStrokePath:
      out_.StrokePath();
      break;
    case kSelectClipPath:
      out_.SelectClipPath(r.I32(8));
      break;
    case kAbortPath:
      out_.AbortPath();
      break;
    case kExtSelectClipRgn:
      ClipRegion(r);
      break;
    case kFillRgn:
    case kFrameRgn:
    case kInvertRgn:
    case kPaintRgn:
      Region(type, r);
      break;
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend:
    case kTransparentBlt:
      Blt(type, r);
      break;
    case kSetDiBitsToDevice:
    case kStretchDiBits:
      DiBits(type, r);
      break;
    case kMaskBlt:
    case kPlgBlt:
      MaskedBlt(type, r);
      break;
    case kExtCreateFontIndirectW:
      Font(r);
      break;
    case kExtTextOutA:
    case kExtTextOutW:
      Text(r, type == kExtTextOutW);
      break;
    case kGradientFill:
      Gradient(r);
      break;
    case kSmallTextOut:
      SmallText(r);
      break;
    case kAngleArc: {
      // [MS-EMF] 2.3.5.1: the centre, the radius, the start and sweep angles in degrees.
      const std::vector<QPoint> arc =
          path_records::AngleArcPoints(ReadPoint(r, 8), r.U32(16), r.F32(20), r.F32(24));
      if (!arc.empty()) out_.PolylineTo(arc);
      break;
    }
    case kPolyDraw:
    case kPolyDraw16:
      PolyDraw(type, r);
      break;
    default:
      // Comments (EMF+ among them) and records this player doesn't draw.
      break;
  }
}

}  // namespace

std::optional<EmfHeader> ReadEmfHeader(Bytes file) {
  if (file.U32(0) != kHeader || file.U32(40) != kSignature) return std::nullopt;
  const std::uint32_t size = file.U32(4);
  if (size < kMinHeaderSize || size % 4 != 0 || !file.Has(0, size)) return std::nullopt;
  EmfHeader header;
  header.bounds = ReadBox(file, 8);
  header.frame = ReadBox(file, 24);
  header.handles = file.U16(56);
  header.device_pixels = QSize(file.I32(72), file.I32(76));
  header.device_mm = QSizeF(file.I32(80), file.I32(84));
  return header;
}

void PlayEmf(Bytes file, const EmfHeader& header, MetafileOutput& output,
             const ReadLimits& bitmap_limits, PlaybackStats& stats) {
  EmfPlayer player(header, output, bitmap_limits, stats);
  RecordWalk walk(file, file.U32(4));  // past the header
  while (const std::optional<Record> record = walk.Next()) {
    const RecordInfo* info = FindRecord(record->type);
    if (info == nullptr) continue;
    ++stats.records;
    // A record shorter than its fixed part would be read as zeros past its end.
    if (record->bytes.Size() < info->min_size) {
      ++stats.short_records;
      continue;
    }
    player.Play(record->type, record->bytes);
  }
  stats.cut_short = walk.CutShort();
}

void PlayEmf(Bytes file, const EmfHeader& header, MetafileOutput& output) {
  PlaybackStats stats;
  PlayEmf(file, header, output, ReadLimits{}, stats);
}
