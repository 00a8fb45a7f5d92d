#include "picture/metafile/records/wmf/WmfReader.h"

#include <algorithm>
#include <vector>

#include "picture/metafile/records/RecordDib.h"
#include "picture/metafile/records/wmf/WmfRecords.h"
#include "picture/metafile/text/Charsets.h"

using namespace wmf_records;

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;
constexpr std::uint32_t kMaxScans = 1u << 16;

Colour ReadColour(Bytes r, std::size_t at) { return r.U32(at) & 0xFFFFFF; }

// Parameters start after the record's size (4 bytes) and function (2 bytes), and most of them
// are stored in the reverse of the order the GDI function takes them.
constexpr std::size_t kParams = 6;
std::int16_t P(Bytes r, std::size_t index) { return r.I16(kParams + 2 * index); }

// A box stored as bottom, right, top, left from parameter `index`.
QRect ReverseBox(Bytes r, std::size_t index) {
  QRect box;
  box.setCoords(P(r, index + 3), P(r, index + 2), P(r, index + 1), P(r, index));
  return box;
}

class WmfPlayer {
 public:
  WmfPlayer(const WmfHeader& header, MetafileOutput& out, const ReadLimits& bitmap_limits,
            PlaybackStats& stats)
      : out_(out),
        bitmap_limits_(bitmap_limits),
        stats_(stats),
        used_(header.objects, false),
        char_sets_(header.objects, kNotAFont) {}
  void Play(std::uint16_t function, Bytes r);
  // A record too short for its fixed part: nothing is drawn or created, but a creation still
  // takes its slot, so that the objects after it keep their indices.
  void PlayShort(const RecordInfo& info) {
    if (info.creates_object) (void)TakeSlot();
  }

 private:
  // The lowest free slot, taken; nullopt when the table is full.
  std::optional<std::uint32_t> TakeSlot();
  bool Used(std::uint32_t slot) const { return slot < used_.size() && used_[slot]; }
  bool Points(Bytes r, std::size_t at, std::size_t count, std::vector<QPoint>& points) const;
  void Text(Bytes r);
  void ExtText(Bytes r);
  void Font(Bytes r);
  void Region(Bytes r);
  void Bitmap(std::uint16_t function, Bytes r);

  // META_CREATEPATTERNBRUSH's device-dependent bitmap as a brush; a null brush when it is
  // not one this player can draw.
  LogicalBrush DdbPatternBrush(Bytes r);
  // The record's packed DIB, or none (counted when refused for its memory).
  RecordDib Dib(Bytes dib, std::optional<QRect> source, SourceRows rows);

  MetafileOutput& out_;
  const ReadLimits& bitmap_limits_;
  PlaybackStats& stats_;
  std::vector<bool> used_;
  std::size_t first_free_ = 0;  // no slot below this one is free
  // The character set of each slot's font, for the text records; kNotAFont for other objects.
  static constexpr int kNotAFont = -1;
  std::vector<int> char_sets_;
  std::uint8_t char_set_ = 0;
};

std::optional<std::uint32_t> WmfPlayer::TakeSlot() {
  // The search starts at the lowest slot that may be free, so that a full table costs nothing
  // and a file of a million creations stays linear.
  const auto it = std::find(used_.begin() + std::ptrdiff_t(first_free_), used_.end(), false);
  first_free_ = static_cast<std::size_t>(it - used_.begin());
  if (it == used_.end()) return std::nullopt;
  *it = true;
  return static_cast<std::uint32_t>(first_free_++);
}

LogicalBrush WmfPlayer::DdbPatternBrush(Bytes r) {
  // [MS-WMF] 2.3.4.4 META_CREATEPATTERNBRUSH: a Bitmap16 (2.2.2.1: type, width, height, width
  // in bytes, planes, bits per pixel, and 4 bytes of a pointer that mean nothing in a file),
  // 18 reserved bytes, then the rows, top first, each padded to 16 bits. A monochrome bitmap
  // is drawn in the text and background colours, as a monochrome DIB brush is; one of 24 or
  // 32 bits holds blue, green and red. Other depths have no colours a file can name.
  LogicalBrush none{gdi::kBsNull, 0, 0, nullptr};
  const int width = r.I16(kParams + 2);
  const int height = r.I16(kParams + 4);
  const int planes = r.U8(kParams + 8);
  const int bits_pixel = r.U8(kParams + 9);
  constexpr std::size_t kPattern = kParams + 14 + 18;
  if (width <= 0 || height <= 0 || planes != 1) return none;
  if (bits_pixel != 1 && bits_pixel != 24 && bits_pixel != 32) return none;
  const std::size_t stride = ((std::size_t(width) * std::size_t(bits_pixel) + 15) >> 4) << 1;
  if (!r.Has(kPattern, stride * std::size_t(height))) return none;
  if (double(width) * height * 4 > double(bitmap_limits_.max_raster_bytes)) {
    ++stats_.refused_bitmaps;
    return none;
  }
  if (!out_.Afford(double(width) * height)) return none;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return none;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = r.Data() + kPattern + stride * std::size_t(y);
    auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if (bits_pixel == 1) {
        to[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      } else {
        const std::uint8_t* pixel = row + std::size_t(x) * std::size_t(bits_pixel / 8);
        to[x] = qRgb(pixel[2], pixel[1], pixel[0]);
      }
    }
  }
  LogicalBrush brush;
  brush.style = bits_pixel == 1 ? gdi::kBsPattern : gdi::kBsDibPatternPt;
  brush.pattern = std::make_shared<const QImage>(std::move(image));
  return brush;
}

RecordDib WmfPlayer::Dib(Bytes dib, std::optional<QRect> source, SourceRows rows) {
  // Refused for its memory from its header alone, or paid for before it is decoded.
  if (record_dib::RasterBytes(dib) > double(bitmap_limits_.max_raster_bytes)) {
    ++stats_.refused_bitmaps;
    return {};
  }
  if (!out_.Afford(record_dib::Pixels(dib))) return {};
  RecordDib decoded = DecodeRecordPackedDib(dib, source, rows, bitmap_limits_);
  if (decoded.refused_for_memory) ++stats_.refused_bitmaps;
  return decoded;
}

bool WmfPlayer::Points(Bytes r, std::size_t at, std::size_t count,
                       std::vector<QPoint>& points) const {
  if (!r.HasItems(at, count, 4)) return false;
  points.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    points[i] = QPoint(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
  return true;
}

void WmfPlayer::Text(Bytes r) {
  // [MS-WMF] 2.3.3.20 META_TEXTOUT: the length, the string padded to a word, y, x.
  const std::size_t length = static_cast<std::uint16_t>(P(r, 0));
  const std::size_t padded = (length + 1) & ~std::size_t(1);
  if (!r.Has(kParams + 2, padded + 4)) return;
  TextRun text;
  text.text = charsets::Decode(r.Data() + kParams + 2, length, char_set_).text;
  const std::size_t after = kParams + 2 + padded;
  text.reference = QPoint(r.I16(after + 2), r.I16(after));
  out_.TextOut(text);
}

void WmfPlayer::ExtText(Bytes r) {
  // [MS-WMF] 2.3.3.5 META_EXTTEXTOUT: y, x, the length, the options, the rectangle when an
  // option asks for one, the string padded to a word, and optionally one advance per byte.
  if (!r.Has(kParams, 8)) return;
  TextRun text;
  text.reference = QPoint(P(r, 1), P(r, 0));
  const std::size_t length = static_cast<std::uint16_t>(P(r, 2));
  text.options = static_cast<std::uint16_t>(P(r, 3));
  std::size_t at = kParams + 8;
  if (text.options & (gdi::kEtoOpaque | gdi::kEtoClipped)) {
    if (!r.Has(at, 8)) return;
    text.rect.setCoords(r.I16(at), r.I16(at + 2), r.I16(at + 4), r.I16(at + 6));
    at += 8;
  }
  if (!r.Has(at, length)) return;
  text.text = charsets::Decode(r.Data() + at, length, char_set_).text;
  const std::uint8_t* bytes = r.Data() + at;
  at += (length + 1) & ~std::size_t(1);
  if (r.HasItems(at, length, 2)) {
    text.dx.resize(length);
    for (std::size_t i = 0; i < length; ++i) text.dx[i] = r.I16(at + 2 * i);
    // A multi-byte character set gives one advance per byte, not per character.
    text.dx = charsets::AdvancesPerUnit(charsets::Decode(bytes, length, char_set_), text.dx, false);
  }
  out_.TextOut(text);
}

void WmfPlayer::Font(Bytes r) {
  // [MS-WMF] 2.2.1.2 Font: five 16-bit values, eight bytes, the face name (up to 32 bytes).
  const std::optional<std::uint32_t> slot = TakeSlot();
  if (!slot) return;
  LogicalFont font;
  font.height = P(r, 0);
  font.width = P(r, 1);
  font.escapement = P(r, 2);
  font.orientation = P(r, 3);
  font.weight = P(r, 4);
  font.italic = r.U8(kParams + 10) != 0;
  font.underline = r.U8(kParams + 11) != 0;
  font.strike_out = r.U8(kParams + 12) != 0;
  font.char_set = r.U8(kParams + 13);
  font.quality = r.U8(kParams + 16);
  font.pitch_and_family = r.U8(kParams + 17);
  QByteArray face;
  for (std::size_t i = kParams + 18; i < r.Size() && i < kParams + 18 + 32; ++i) {
    if (r.U8(i) == 0) break;
    face.append(static_cast<char>(r.U8(i)));
  }
  font.face = charsets::Decode(reinterpret_cast<const std::uint8_t*>(face.constData()),
                               static_cast<std::size_t>(face.size()), gdi::kAnsiCharset)
                  .text;
  char_sets_[*slot] = font.char_set;
  out_.CreateFont(*slot, font);
}

void WmfPlayer::Region(Bytes r) {
  // [MS-WMF] 2.2.1.5 Region: a 10-byte preamble, the count of scans at 10, the largest scan
  // at 12, the bounds at 14, then from 22 the scans: a count of x values, top, bottom, the
  // left/right pairs, the count again.
  const std::optional<std::uint32_t> slot = TakeSlot();
  if (!slot) return;
  std::vector<QRect> rects;
  const Bytes region = r.Sub(kParams, r.Size() - std::min(r.Size(), kParams));
  const std::uint32_t scans = region.U16(10);
  std::size_t at = 22;
  for (std::uint32_t i = 0; i < scans && i < kMaxScans; ++i) {
    const std::size_t values = region.U16(at);
    if (values % 2 != 0 || !region.HasItems(at + 6, values + 1, 2)) break;
    const int top = region.I16(at + 2);
    const int bottom = region.I16(at + 4);
    for (std::size_t k = 0; k + 1 < values; k += 2) {
      QRect box;
      box.setCoords(region.I16(at + 6 + 2 * k), top, region.I16(at + 8 + 2 * k), bottom);
      rects.push_back(box);
    }
    at += 6 + 2 * values + 2;
  }
  out_.CreateRegion(*slot, rects);
}

void WmfPlayer::Bitmap(std::uint16_t function, Bytes r) {
  // Without a bitmap, the record's size is its function's high byte plus three words
  // ([MS-WMF] 2.3.1.2 META_DIBBITBLT).
  const std::uint32_t words = r.U32(0);
  const bool no_bitmap = words == std::uint32_t(function >> 8) + 3u;
  const std::uint32_t rop = r.U32(kParams);
  const std::size_t p = 2;  // the 16-bit parameters after the raster operation
  BitmapBlit bitmap;
  bitmap.rop = rop;
  Bytes dib;
  SourceRows rows = SourceRows::FromTop;
  switch (function) {
    case kDibBitBlt: {
      // ySrc, xSrc, [reserved], height, width, yDest, xDest.
      const std::size_t d = no_bitmap ? p + 3 : p + 2;
      bitmap.dest = QRect(P(r, d + 3), P(r, d + 2), P(r, d + 1), P(r, d));
      bitmap.source = QRect(P(r, p + 1), P(r, p), P(r, d + 1), P(r, d));
      dib = r.Sub(kParams + 2 * (d + 4), r.Size() - std::min(r.Size(), kParams + 2 * (d + 4)));
      break;
    }
    case kDibStretchBlt: {
      // srcHeight, srcWidth, ySrc, xSrc, [reserved], destHeight, destWidth, yDest, xDest.
      const std::size_t d = no_bitmap ? p + 5 : p + 4;
      bitmap.source = QRect(P(r, p + 3), P(r, p + 2), P(r, p + 1), P(r, p));
      bitmap.dest = QRect(P(r, d + 3), P(r, d + 2), P(r, d + 1), P(r, d));
      dib = r.Sub(kParams + 2 * (d + 4), r.Size() - std::min(r.Size(), kParams + 2 * (d + 4)));
      break;
    }
    case kStretchDib: {
      // colorUsage, srcHeight, srcWidth, ySrc, xSrc, destHeight, destWidth, yDest, xDest.
      bitmap.source = QRect(P(r, p + 4), P(r, p + 3), P(r, p + 2), P(r, p + 1));
      bitmap.dest = QRect(P(r, p + 8), P(r, p + 7), P(r, p + 6), P(r, p + 5));
      dib = r.Sub(kParams + 2 * (p + 9), r.Size() - std::min(r.Size(), kParams + 2 * (p + 9)));
      rows = SourceRows::FromBottomOfBottomUp;
      break;
    }
    case kSetDibToDev: {
      // colorUsage, scanCount, startScan, yDib, xDib, height, width, yDest, xDest: no
      // raster operation in front.
      bitmap.rop = gdi::kSrcCopy;
      if (P(r, 2) != 0) return;  // banded: not drawn
      bitmap.source = QRect(P(r, 4), P(r, 3), P(r, 6), P(r, 5));
      bitmap.dest = QRect(P(r, 8), P(r, 7), P(r, 6), P(r, 5));
      dib = r.Sub(kParams + 18, r.Size() - std::min(r.Size(), kParams + 18));
      rows = SourceRows::FromBottomOfBottomUp;
      break;
    }
    default:
      return;
  }
  if (no_bitmap && function != kStretchDib && function != kSetDibToDev) {
    out_.PatBlt(bitmap.dest, rop);
    return;
  }
  const RecordDib decoded = Dib(dib, bitmap.source, rows);
  if (!decoded.image) return;
  bitmap.source = decoded.source;
  bitmap.image = decoded.image;
  out_.DrawBitmap(bitmap);
}

void WmfPlayer::Play(std::uint16_t function, Bytes r) {
  switch (function) {
    case kSetBkColor:
      out_.SetBkColour(ReadColour(r, kParams));
      break;
    case kSetBkMode:
      out_.SetBkMode(P(r, 0));
      break;
    case kSetMapMode:
      out_.SetMapMode(P(r, 0));
      break;
    case kSetRop2:
      out_.SetRop2(P(r, 0));
      break;
    case kSetPolyFillMode:
      out_.SetPolyFillMode(P(r, 0));
      break;
    case kSetTextCharExtra:
      out_.SetTextCharExtra(P(r, 0));
      break;
    case kSetTextColor:
      out_.SetTextColour(ReadColour(r, kParams));
      break;
    case kSetTextAlign:
      out_.SetTextAlign(static_cast<std::uint16_t>(P(r, 0)));
      break;
    case kSetWindowOrg:
      out_.SetWindowOrg(QPoint(P(r, 1), P(r, 0)));
      break;
    case kSetWindowExt:
      out_.SetWindowExt(QSize(P(r, 1), P(r, 0)));
      break;
    case kSetViewportOrg:
      out_.SetViewportOrg(QPoint(P(r, 1), P(r, 0)));
      break;
    case kSetViewportExt:
      out_.SetViewportExt(QSize(P(r, 1), P(r, 0)));
      break;
    case kOffsetWindowOrg:
      out_.OffsetWindowOrg(QPoint(P(r, 1), P(r, 0)));
      break;
    case kOffsetViewportOrg:
      out_.OffsetViewportOrg(QPoint(P(r, 1), P(r, 0)));
      break;
    case kScaleWindowExt:
      out_.ScaleWindowExt(P(r, 3), P(r, 2), P(r, 1), P(r, 0));
      break;
    case kScaleViewportExt:
      out_.ScaleViewportExt(P(r, 3), P(r, 2), P(r, 1), P(r, 0));
      break;
    case kLineTo:
      out_.LineTo(QPoint(P(r, 1), P(r, 0)));
      break;
    case kMoveTo:
      out_.MoveTo(QPoint(P(r, 1), P(r, 0)));
      break;
    case kExcludeClipRect:
      out_.ExcludeClipRect(ReverseBox(r, 0));
      break;
    case kIntersectClipRect:
      out_.IntersectClipRect(ReverseBox(r, 0));
      break;
    case kOffsetClipRgn:
      out_.OffsetClipRegion(QPoint(P(r, 1), P(r, 0)));
      break;
    case kArc:
    case kPie:
    case kChord: {
      // yEnd, xEnd, yStart, xStart, bottom, right, top, left.
      const QPoint end(P(r, 1), P(r, 0));
      const QPoint start(P(r, 3), P(r, 2));
      const QRect box = ReverseBox(r, 4);
      if (function == kArc) out_.Arc(box, start, end);
      if (function == kPie) out_.Pie(box, start, end);
      if (function == kChord) out_.Chord(box, start, end);
      break;
    }
    case kEllipse:
      out_.Ellipse(ReverseBox(r, 0));
      break;
    case kRectangle:
      out_.Rectangle(ReverseBox(r, 0));
      break;
    case kRoundRect:
      out_.RoundRect(ReverseBox(r, 2), QSize(P(r, 1), P(r, 0)));
      break;
    case kPatBlt:
      // rop (32 bits), height, width, y, x.
      out_.PatBlt(QRect(P(r, 5), P(r, 4), P(r, 3), P(r, 2)), r.U32(kParams));
      break;
    case kSaveDc:
      out_.SaveDc();
      break;
    case kRestoreDc:
      out_.RestoreDc(P(r, 0));
      break;
    case kSetPixel:
      out_.SetPixel(QPoint(P(r, 3), P(r, 2)), ReadColour(r, kParams));
      break;
    case kFloodFill:
      // The colour, then y and x; the fill runs up to the colour.
      out_.ExtFloodFill(QPoint(P(r, 3), P(r, 2)), ReadColour(r, kParams), gdi::kFloodFillBorder);
      break;
    case kExtFloodFill:
      // The mode, the colour, then y and x.
      out_.ExtFloodFill(QPoint(P(r, 4), P(r, 3)), ReadColour(r, kParams + 2), P(r, 0));
      break;
    case kTextOut:
      Text(r);
      break;
    case kExtTextOut:
      ExtText(r);
      break;
    case kPolygon:
    case kPolyline: {
      std::vector<QPoint> points;
      if (!Points(r, kParams + 2, static_cast<std::uint16_t>(P(r, 0)), points)) break;
      if (function == kPolygon) {
        out_.Polygon(points);
      } else {
        out_.Polyline(points);
      }
      break;
    }
    case kPolyPolygon: {
      // [MS-WMF] 2.2.2.17 PolyPolygon: the number of polygons, their counts, the points.
      const std::size_t polygons = static_cast<std::uint16_t>(P(r, 0));
      if (!r.HasItems(kParams + 2, polygons, 2)) break;
      std::size_t at = kParams + 2 + 2 * polygons;
      std::vector<std::vector<QPoint>> shapes(polygons);
      bool fits = true;
      for (std::size_t i = 0; i < polygons && fits; ++i) {
        const std::size_t n = static_cast<std::uint16_t>(P(r, 1 + i));
        fits = Points(r, at, n, shapes[i]);
        at += 4 * n;
      }
      if (fits) out_.PolyPolygon(shapes);
      break;
    }
    case kSelectObject: {
      const std::uint32_t slot = static_cast<std::uint16_t>(P(r, 0));
      if (!Used(slot)) break;
      out_.SelectObject(slot);
      if (char_sets_[slot] != kNotAFont) char_set_ = static_cast<std::uint8_t>(char_sets_[slot]);
      break;
    }
    case kSelectClipRegion: {
      const std::uint32_t slot = static_cast<std::uint16_t>(P(r, 0));
      if (Used(slot)) out_.SelectClipRegionObject(slot);
      break;
    }
    case kFillRegion:
    case kFrameRegion: {
      // The region and brush objects, then for a frame its height and width.
      const std::uint32_t region = static_cast<std::uint16_t>(P(r, 0));
      const std::uint32_t brush = static_cast<std::uint16_t>(P(r, 1));
      if (!Used(region) || !Used(brush)) break;
      if (function == kFillRegion) {
        out_.DrawRegionObject(region, RegionPaint::kFill, brush, QSize(0, 0));
      } else {
        out_.DrawRegionObject(region, RegionPaint::kFrame, brush, QSize(P(r, 3), P(r, 2)));
      }
      break;
    }
    case kInvertRegion:
    case kPaintRegion: {
      const std::uint32_t region = static_cast<std::uint16_t>(P(r, 0));
      if (Used(region)) {
        out_.DrawRegionObject(
            region, function == kInvertRegion ? RegionPaint::kInvert : RegionPaint::kPaint, 0,
            QSize(0, 0));
      }
      break;
    }
    case kDeleteObject: {
      const std::uint32_t slot = static_cast<std::uint16_t>(P(r, 0));
      if (!Used(slot)) break;
      used_[slot] = false;
      first_free_ = std::min<std::size_t>(first_free_, slot);
      char_sets_[slot] = kNotAFont;
      out_.DeleteObject(slot);
      break;
    }
    case kCreatePenIndirect: {
      // [MS-WMF] 2.2.1.3 Pen: style, width as a point (its y unused), colour.
      const std::optional<std::uint32_t> slot = TakeSlot();
      if (!slot) break;
      LogicalPen pen;
      pen.style = static_cast<std::uint16_t>(P(r, 0));
      pen.width = P(r, 1);
      pen.colour = ReadColour(r, kParams + 6);
      out_.CreatePen(*slot, pen);
      break;
    }
    case kCreateBrushIndirect: {
      // [MS-WMF] 2.2.2.8 LogBrush: style, colour, hatch.
      const std::optional<std::uint32_t> slot = TakeSlot();
      if (!slot) break;
      LogicalBrush brush;
      brush.style = static_cast<std::uint16_t>(P(r, 0));
      brush.colour = ReadColour(r, kParams + 2);
      brush.hatch = static_cast<std::uint16_t>(r.U16(kParams + 6));
      // A pattern brush needs its bitmap, which this record doesn't carry.
      if (brush.style != gdi::kBsSolid && brush.style != gdi::kBsHatched)
        brush.style = gdi::kBsNull;
      out_.CreateBrush(*slot, brush);
      break;
    }
    case kDibCreatePatternBrush: {
      // [MS-WMF] 2.3.4.8: style, colour usage, a packed DIB.
      const std::optional<std::uint32_t> slot = TakeSlot();
      if (!slot) break;
      LogicalBrush brush;
      brush.style = gdi::kBsDibPatternPt;
      brush.pattern = Dib(r.Sub(kParams + 4, r.Size() - std::min(r.Size(), kParams + 4)),
                          std::nullopt, SourceRows::FromTop)
                          .image;
      out_.CreateBrush(*slot, brush);
      break;
    }
    case kCreatePatternBrush: {
      const std::optional<std::uint32_t> slot = TakeSlot();
      if (slot) out_.CreateBrush(*slot, DdbPatternBrush(r));
      break;
    }
    case kCreateFontIndirect:
      Font(r);
      break;
    case kCreatePalette: {
      const std::optional<std::uint32_t> slot = TakeSlot();
      if (slot) out_.CreatePalette(*slot);
      break;
    }
    case kCreateRegion:
      Region(r);
      break;
    case kDibBitBlt:
    case kDibStretchBlt:
    case kStretchDib:
    case kSetDibToDev:
      Bitmap(function, r);
      break;
    default:
      // Escapes, palettes and records this player doesn't draw.
      break;
  }
}

}  // namespace

std::optional<WmfHeader> ReadWmfHeader(Bytes file) {
  WmfHeader header;
  std::size_t at = 0;
  if (file.U32(0) == kPlaceableKey) {
    if (!file.Has(0, kPlaceableSize)) return std::nullopt;
    header.placeable = true;
    header.box.setCoords(file.I16(6), file.I16(8), file.I16(10), file.I16(12));
    header.units_per_inch = file.U16(14);
    at = kPlaceableSize;
  }
  // META_HEADER: type 1 (memory) or 2 (disk), a header size of 9 words, a version.
  if (!file.Has(at, kHeaderSize)) return std::nullopt;
  const std::uint16_t type = file.U16(at);
  const std::uint16_t header_words = file.U16(at + 2);
  const std::uint16_t version = file.U16(at + 4);
  if ((type != 1 && type != 2) || header_words != 9 || (version != 0x0100 && version != 0x0300)) {
    return std::nullopt;
  }
  header.objects = file.U16(at + 10);
  header.records_at = at + kHeaderSize;
  return header;
}

std::optional<QSize> FirstWindowExtent(Bytes file, const WmfHeader& header) {
  RecordWalk walk(file, header.records_at);
  while (const std::optional<Record> record = walk.Next()) {
    if (record->function == kSetWindowExt && record->bytes.Size() >= 10) {
      return QSize(record->bytes.I16(8), record->bytes.I16(6));
    }
  }
  return std::nullopt;
}

void PlayWmf(Bytes file, const WmfHeader& header, MetafileOutput& output,
             const ReadLimits& bitmap_limits, PlaybackStats& stats) {
  WmfPlayer player(header, output, bitmap_limits, stats);
  RecordWalk walk(file, header.records_at);
  while (const std::optional<Record> record = walk.Next()) {
    const RecordInfo* info = FindRecord(record->function);
    if (info == nullptr) continue;
    ++stats.records;
    // A record shorter than its fixed part would be read as zeros past its end.
    if (record->bytes.Size() < info->min_size) {
      ++stats.short_records;
      player.PlayShort(*info);
      continue;
    }
    player.Play(record->function, record->bytes);
  }
  stats.cut_short = walk.CutShort();
}

void PlayWmf(Bytes file, const WmfHeader& header, MetafileOutput& output) {
  PlaybackStats stats;
  PlayWmf(file, header, output, ReadLimits{}, stats);
}
