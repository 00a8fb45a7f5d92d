#include "picture/metafile/emf/EmfReader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "picture/metafile/BlendedBitmaps.h"
#include "picture/metafile/Charsets.h"
#include "picture/metafile/Fonts.h"
#include "picture/metafile/MonochromePattern.h"
#include "picture/metafile/PathRecords.h"
#include "picture/metafile/RecordDib.h"

namespace {

// Record types ([MS-EMF] 2.1.1 RecordType).
enum : std::uint32_t {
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
  kAngleArc = 41,
  kPolyDraw = 56,
  kPolyDraw16 = 92,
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
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kCreatePalette = 49,
  kLineTo = 54,
  kArcTo = 55,
  kSetArcDirection = 57,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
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
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94,
  kExtCreatePen = 95,
  kSmallTextOut = 108,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
  kGradientFill = 118,
};

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kMinHeaderSize = 88;
// Points in one record: far more than any drawing needs, few enough to draw in bounded time.
constexpr std::uint32_t kMaxPoints = 1u << 22;
constexpr std::uint32_t kMaxPolygons = 1u << 20;
constexpr std::uint32_t kEtoNoRect = 0x100;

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
  EmfPlayer(const EmfHeader& header, MetafileOutput& out) : header_(header), out_(out) {}
  void Play(std::uint32_t type, Bytes r);
  void Gradient(Bytes r);
  void SmallText(Bytes r);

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
  void Blt(std::uint32_t type, Bytes r);
  void DiBits(std::uint32_t type, Bytes r);

  const EmfHeader& header_;
  MetafileOutput& out_;
  // Character sets of the fonts, for the 8-bit text records.
  std::map<std::uint32_t, std::uint8_t> fontCharSets_;
  std::uint8_t charSet_ = 0;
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
  if (!r.Has(0, 76)) return;
  TextSpec text;
  text.reference = ReadPoint(r, 36);
  const std::uint32_t count = r.U32(44);
  const std::uint32_t offString = r.U32(48);
  text.options = r.U32(52);
  std::size_t offDxAt = 72;
  if (text.options & kEtoNoRect) {
    offDxAt = 56;
    text.options &= ~(gdi::kEtoOpaque | gdi::kEtoClipped);
  } else {
    text.rect = ReadBox(r, 56);
  }
  const std::uint32_t offDx = r.U32(offDxAt);
  const std::size_t charSize = wide ? 2 : 1;
  if (!r.HasItems(offString, count, charSize)) return;
  if (wide) {
    QString s;
    s.reserve(static_cast<qsizetype>(count));
    for (std::uint32_t i = 0; i < count; ++i) s.append(QChar(r.U16(offString + i * 2)));
    text.text = s;
  } else {
    text.text = DecodeAnsi(r.Data() + offString, count, charSet_);
  }
  const std::size_t perChar = (text.options & gdi::kEtoPdy) ? 2 : 1;
  if (offDx != 0 && r.HasItems(offDx, std::uint64_t(count) * perChar, 4)) {
    text.dx.resize(count * perChar);
    for (std::size_t i = 0; i < text.dx.size(); ++i) text.dx[i] = r.I32(offDx + i * 4);
  }
  // Glyph indices name glyphs of the font, not characters: 16-bit ones are drawn as glyphs
  // (the painter's glyph_text), 8-bit ones are left out.
  if ((text.options & gdi::kEtoGlyphIndex) && !wide) return;
  // A multi-byte character set gives one advance per byte, not per character.
  if (!wide && !text.dx.empty()) {
    text.dx = charsets::AdvancesPerUnit(charsets::Decode(r.Data() + offString, count, charSet_),
                                        text.dx, perChar == 2);
  }
  out_.TextOut(text);
}

void EmfPlayer::Font(Bytes r) {
  // [MS-EMF] 2.3.7.8 EMR_EXTCREATEFONTINDIRECTW: the object index and a LogFont (92 bytes),
  // which may be followed by more that this player doesn't use.
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot) || !r.Has(12, 92)) return;
  FontSpec font;
  font.height = r.I32(12);
  font.width = r.I32(16);
  font.escapement = r.I32(20);
  font.orientation = r.I32(24);
  font.weight = r.I32(28);
  font.italic = r.U8(32) != 0;
  font.underline = r.U8(33) != 0;
  font.strikeOut = r.U8(34) != 0;
  font.charSet = r.U8(35);
  font.quality = r.U8(38);
  font.pitchAndFamily = r.U8(39);
  QString face;
  for (std::size_t i = 0; i < 32; ++i) {
    const char16_t c = r.U16(40 + i * 2);
    if (c == 0) break;
    face.append(QChar(c));
  }
  font.face = face;
  fontCharSets_[slot] = font.charSet;
  out_.CreateFont(slot, font);
}

void EmfPlayer::Pen(Bytes r) {
  // [MS-EMF] 2.3.7.7 EMR_CREATEPEN: index, LogPen (style, width as a point, colour).
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot) || !r.Has(0, 28)) return;
  PenSpec pen;
  pen.style = r.U32(12);
  pen.width = r.I32(16);
  pen.colour = ReadColour(r, 24);
  out_.CreatePen(slot, pen);
}

void EmfPlayer::ExtPen(Bytes r) {
  // [MS-EMF] 2.3.7.9 EMR_EXTCREATEPEN: index, an optional DIB, then LogPenEx at 28.
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot) || !r.Has(0, 52)) return;
  PenSpec pen;
  pen.style = r.U32(28);
  pen.width = static_cast<std::int32_t>(std::min<std::uint32_t>(r.U32(32), INT32_MAX));
  const std::uint32_t brushStyle = r.U32(36);
  pen.colour = ReadColour(r, 40);
  if (brushStyle == gdi::kBsNull) pen.style = (pen.style & ~gdi::kPsStyleMask) | gdi::kPsNull;
  const std::uint32_t entries = r.U32(48);
  if (entries <= 16 && r.HasItems(52, entries, 4)) {
    for (std::uint32_t i = 0; i < entries; ++i) pen.dashes.push_back(r.U32(52 + i * 4));
  }
  out_.CreatePen(slot, pen);
}

void EmfPlayer::PatternBrush(Bytes r, bool mono) {
  // [MS-EMF] 2.3.7.4 EMR_CREATEDIBPATTERNBRUSHPT, 2.3.7.5 EMR_CREATEMONOBRUSH.
  const std::uint32_t slot = r.U32(8);
  if (!ValidSlot(slot) || !r.Has(0, 32)) return;
  BrushSpec brush;
  brush.style = mono ? gdi::kBsPattern : gdi::kBsDibPatternPt;
  const Bytes header = r.Sub(r.U32(16), r.U32(20));
  const Bytes bits = r.Sub(r.U32(24), r.U32(28));
  // A 1-bit pattern without colours of its own (a mono brush, or palette indices) is drawn
  // in the text and background colours.
  constexpr std::uint32_t kDibRgbColors = 0;
  if (IsMonochromeDib(header) && (mono || r.U32(12) != kDibRgbColors)) {
    brush.style = gdi::kBsPattern;
    brush.pattern = DecodeMonochromeDib(header, bits).image;
  } else {
    brush.pattern = DecodeRecordDib(header, bits).image;
  }
  out_.CreateBrush(slot, brush);
}

void EmfPlayer::ClipRegion(Bytes r) {
  // [MS-EMF] 2.3.2.2 EMR_EXTSELECTCLIPRGN: the size of the region data, the mode, then
  // RegionData: a 32-byte header (its count of rectangles at 8) and the rectangles.
  const std::uint32_t dataSize = r.U32(8);
  const int mode = r.I32(12);
  std::vector<QRect> rects;
  if (dataSize >= 32 && r.Has(16, dataSize)) {
    const std::uint32_t count = r.U32(16 + 8);
    if (count > kMaxPoints || !r.Sub(16, dataSize).HasItems(32, count, 16)) return;
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) rects.push_back(ReadBox(r, 48 + i * 16));
  } else if (mode != gdi::kRgnCopy) {
    return;
  }
  out_.SelectClipRegion(rects, mode);
}

void EmfPlayer::Blt(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.1.2 EMR_BITBLT and 2.3.1.6 EMR_STRETCHBLT: the destination, the raster
  // operation, the source's origin, and a DIB unless the operation uses no source.
  // EMR_ALPHABLEND and EMR_TRANSPARENTBLT ([MS-EMF] 2.3.1.1, 2.3.1.9) share the layout of
  // EMR_STRETCHBLT, with a BLENDFUNCTION or the transparent colour in the operation's place.
  const bool blend = type == kAlphaBlend;
  const bool keyed = type == kTransparentBlt;
  const bool stretch = type != kBitBlt;
  if (!r.Has(0, stretch ? 108 : 100)) return;
  const QRect dest = Extent(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
  const std::uint32_t rop = blend || keyed ? gdi::kSrcCopy : r.U32(40);
  const std::uint32_t cbBmi = r.U32(88);
  if (cbBmi == 0) {
    if (!blend && !keyed) out_.PatBlt(dest, rop);
    return;
  }
  const RecordDib dib = DecodeRecordDib(r.Sub(r.U32(84), cbBmi), r.Sub(r.U32(92), r.U32(96)));
  if (!dib.image) return;
  BitmapSpec bitmap;
  bitmap.dest = dest;
  bitmap.source = stretch ? Extent(r.I32(44), r.I32(48), r.I32(100), r.I32(104))
                          : Extent(r.I32(44), r.I32(48), dest.width(), dest.height());
  bitmap.image = dib.image;
  bitmap.rop = rop;
  if (keyed) bitmap.transparent = ReadColour(r, 40);
  if (blend) {
    constexpr std::uint8_t kAcSrcAlpha = 0x01;
    bitmap.constant_alpha = r.U8(42);
    bitmap.source_alpha = (r.U8(43) & kAcSrcAlpha) != 0;
    if (bitmap.source_alpha) {
      bitmap.image = std::make_shared<const QImage>(blended_bitmaps::WithDibAlpha(
          *dib.image, r.Sub(r.U32(84), cbBmi), r.Sub(r.U32(92), r.U32(96)), dib.bottomUp));
    }
  }
  out_.DrawBitmap(bitmap);
}

void EmfPlayer::DiBits(std::uint32_t type, Bytes r) {
  // [MS-EMF] 2.3.1.7 EMR_STRETCHDIBITS and 2.3.1.5 EMR_SETDIBITSTODEVICE.
  const bool stretch = type == kStretchDiBits;
  if (!r.Has(0, stretch ? 80 : 76)) return;
  const QRect source = Extent(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
  if (!stretch && (r.U32(68) != 0)) return;  // banded SetDIBitsToDevice: not drawn
  const RecordDib dib = DecodeRecordDib(r.Sub(r.U32(48), r.U32(52)), r.Sub(r.U32(56), r.U32(60)));
  if (!dib.image) return;
  BitmapSpec bitmap;
  bitmap.dest = stretch ? Extent(r.I32(24), r.I32(28), r.I32(72), r.I32(76))
                        : Extent(r.I32(24), r.I32(28), source.width(), source.height());
  bitmap.source = source;
  // A bottom-up DIB's source rectangle counts from its bottom row.
  if (dib.bottomUp) {
    bitmap.source.moveTop(dib.image->height() - source.top() - source.height());
  }
  bitmap.image = dib.image;
  bitmap.rop = stretch ? r.U32(68) : gdi::kSrcCopy;
  out_.DrawBitmap(bitmap);
}

void EmfPlayer::SmallText(Bytes r) {
  // [MS-EMF] 2.3.5.37 EMR_SMALLTEXTOUT: the reference point, the count, the options, the
  // graphics mode and scales, the rectangle unless ETO_NO_RECT, then the characters: 8-bit
  // (the low bytes of UTF-16 units) with ETO_SMALL_CHARS, else 16-bit. No advances.
  constexpr std::uint32_t kEtoSmallChars = 0x200;
  TextSpec text;
  text.reference = ReadPoint(r, 8);
  const std::uint32_t count = r.U32(16);
  text.options = r.U32(20);
  std::size_t at = 36;
  if (text.options & kEtoNoRect) {
    text.options &= ~(gdi::kEtoOpaque | gdi::kEtoClipped);
  } else {
    text.rect = ReadBox(r, 36);
    at = 52;
  }
  const bool small = (text.options & kEtoSmallChars) != 0;
  if (!r.Has(0, at) || !r.HasItems(at, count, small ? 1 : 2)) return;
  if ((text.options & gdi::kEtoGlyphIndex) && small) return;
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
  const std::uint32_t shapeCount = r.U32(28);
  const std::uint32_t mode = r.U32(32);
  if (mode > gradients::kTriangle || count > kMaxPoints || shapeCount > kMaxPoints) return;
  const std::size_t corners = mode == gradients::kTriangle ? 3 : 2;
  const std::size_t shapesAt = 36 + std::size_t(count) * 16;
  if (!r.HasItems(36, count, 16) || !r.HasItems(shapesAt, shapeCount, corners * 4)) return;
  std::vector<gradients::Vertex> vertices(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 36 + i * 16;
    vertices[i] = {ReadPoint(r, at), r.U16(at + 8), r.U16(at + 10), r.U16(at + 12)};
  }
  std::vector<gradients::Shape> shapes(shapeCount, gradients::Shape{0, 0, 0});
  for (std::size_t i = 0; i < shapeCount; ++i) {
    for (std::size_t k = 0; k < corners; ++k)
      shapes[i][k] = r.U32(shapesAt + (i * corners + k) * 4);
  }
  out_.GradientFill(vertices, shapes, mode);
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
      if (!r.Has(0, 32)) break;
      const QTransform t(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
      out_.ModifyWorldTransform(t, type == kSetWorldTransform ? gdi::kMwtSet : r.I32(32));
      break;
    }
    case kSelectObject: {
      const std::uint32_t slot = r.U32(8);
      if (!(slot & gdi::kStockFlag) && !ValidSlot(slot)) break;
      if (const auto it = fontCharSets_.find(slot); it != fontCharSets_.end()) {
        charSet_ = it->second;
      } else if (slot & gdi::kStockFlag) {
        const std::uint32_t stock = slot & ~gdi::kStockFlag;
        if (stock >= gdi::kOemFixedFont && stock <= gdi::kDefaultGuiFont) charSet_ = 0;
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
      if (!ValidSlot(slot) || !r.Has(0, 24)) break;
      BrushSpec brush;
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
        fontCharSets_.erase(r.U32(8));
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
      if (!r.Has(0, 28)) break;
      std::vector<QPoint> arc =
          path_records::AngleArcPoints(ReadPoint(r, 8), r.U32(16), r.F32(20), r.F32(24));
      if (!arc.empty()) out_.PolylineTo(arc);
      break;
    }
    case kPolyDraw:
    case kPolyDraw16: {
      // [MS-EMF] 2.3.5.26, 2.3.5.27: bounds, the count, the points, then a type byte each.
      const bool small = type == kPolyDraw16;
      const std::uint32_t count = r.U32(24);
      std::vector<QPoint> points;
      if (!ReadPoints(r, 28, count, small, points)) break;
      const std::size_t typesAt = 28 + std::size_t(count) * (small ? 4 : 8);
      if (!r.Has(typesAt, count)) break;
      const std::vector<std::uint8_t> types(r.Data() + typesAt, r.Data() + typesAt + count);
      path_records::PolyDraw(out_, points, types);
      break;
    }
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
  header.devicePixels = QSize(file.I32(72), file.I32(76));
  header.deviceMm = QSizeF(file.I32(80), file.I32(84));
  return header;
}

bool EmfRecordsFit(Bytes file) {
  std::size_t at = 0;
  while (at < file.Size()) {
    if (!file.Has(at, 8)) return false;
    const std::uint32_t type = file.U32(at);
    const std::uint32_t size = file.U32(at + 4);
    if (size < 8 || size % 4 != 0 || !file.Has(at, size)) return false;
    at += size;
    if (type == kEof) break;
  }
  return true;
}

void PlayEmf(Bytes file, const EmfHeader& header, MetafileOutput& output) {
  EmfPlayer player(header, output);
  std::size_t at = file.U32(4);  // past the header
  while (file.Has(at, 8)) {
    const std::uint32_t type = file.U32(at);
    const std::uint32_t size = file.U32(at + 4);
    if (size < 8 || !file.Has(at, size)) break;
    if (type == kEof) break;
    player.Play(type, file.Sub(at, size));
    at += size;
  }
}
