#include "doubles/RecordingOutput.h"

// GCC 12 warns wrongly about the string concatenations below when it inlines them
// (a known false positive of -Wrestrict in std::string's operator+).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cstdio>

namespace {

std::string Num(long long v) { return std::to_string(v); }
std::string Hex(std::uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%06x", v);
  return buffer;
}
std::string Pt(QPoint p) { return Num(p.x()) + " " + Num(p.y()); }
std::string Box(const QRect& r) {
  return Pt(r.topLeft()) + " " + Pt(QPoint(r.right(), r.bottom()));
}
std::string Pts(const std::vector<QPoint>& points) {
  std::string s;
  for (const QPoint& p : points) s += " " + Pt(p);
  return s;
}
std::string Polys(const std::vector<std::vector<QPoint>>& polys) {
  std::string s;
  for (const auto& points : polys) s += " [" + Pts(points).substr(points.empty() ? 0 : 1) + "]";
  return s;
}
std::string Dbl(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

void RecordingOutput::SetMapMode(int mode) { Add("SetMapMode " + Num(mode)); }
void RecordingOutput::SetWindowOrg(QPoint o) { Add("SetWindowOrg " + Pt(o)); }
void RecordingOutput::SetWindowExt(QSize e) {
  Add("SetWindowExt " + Num(e.width()) + " " + Num(e.height()));
}
void RecordingOutput::SetViewportOrg(QPoint o) { Add("SetViewportOrg " + Pt(o)); }
void RecordingOutput::SetViewportExt(QSize e) {
  Add("SetViewportExt " + Num(e.width()) + " " + Num(e.height()));
}
void RecordingOutput::OffsetWindowOrg(QPoint d) { Add("OffsetWindowOrg " + Pt(d)); }
void RecordingOutput::OffsetViewportOrg(QPoint d) { Add("OffsetViewportOrg " + Pt(d)); }
void RecordingOutput::ScaleWindowExt(int a, int b, int c, int d) {
  Add("ScaleWindowExt " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d));
}
void RecordingOutput::ScaleViewportExt(int a, int b, int c, int d) {
  Add("ScaleViewportExt " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d));
}
void RecordingOutput::ModifyWorldTransform(const QTransform& t, int mode) {
  Add("ModifyWorldTransform " + Dbl(t.m11()) + " " + Dbl(t.m12()) + " " + Dbl(t.m21()) + " " +
      Dbl(t.m22()) + " " + Dbl(t.dx()) + " " + Dbl(t.dy()) + " mode " + Num(mode));
}
void RecordingOutput::SaveDc() { Add("SaveDc"); }
void RecordingOutput::RestoreDc(int which) { Add("RestoreDc " + Num(which)); }
void RecordingOutput::SetBkMode(int mode) { Add("SetBkMode " + Num(mode)); }
void RecordingOutput::SetBkColour(Colour c) { Add("SetBkColour " + Hex(c)); }
void RecordingOutput::SetTextColour(Colour c) { Add("SetTextColour " + Hex(c)); }
void RecordingOutput::SetTextAlign(std::uint32_t a) { Add("SetTextAlign " + Num(a)); }
void RecordingOutput::SetTextCharExtra(int e) { Add("SetTextCharExtra " + Num(e)); }
void RecordingOutput::SetPolyFillMode(int m) { Add("SetPolyFillMode " + Num(m)); }
void RecordingOutput::SetRop2(int r) { Add("SetRop2 " + Num(r)); }
void RecordingOutput::SetArcDirection(int d) { Add("SetArcDirection " + Num(d)); }
void RecordingOutput::MoveTo(QPoint p) { Add("MoveTo " + Pt(p)); }
void RecordingOutput::CreatePen(std::uint32_t slot, const LogicalPen& pen) {
  Add("CreatePen " + Num(slot) + " style " + Hex(pen.style) + " width " + Num(pen.width) +
      " colour " + Hex(pen.colour));
}
void RecordingOutput::CreateBrush(std::uint32_t slot, const LogicalBrush& brush) {
  std::string line = "CreateBrush " + Num(slot) + " style " + Num(brush.style) + " colour " +
                     Hex(brush.colour) + " hatch " + Num(brush.hatch);
  if (brush.pattern) {
    line += " pattern " + Num(brush.pattern->width()) + "x" + Num(brush.pattern->height());
  }
  Add(line);
}
void RecordingOutput::CreateFont(std::uint32_t slot, const LogicalFont& f) {
  Add("CreateFont " + Num(slot) + " height " + Num(f.height) + " width " + Num(f.width) +
      " escapement " + Num(f.escapement) + " weight " + Num(f.weight) + " italic " + Num(f.italic) +
      " underline " + Num(f.underline) + " strikeout " + Num(f.strike_out) + " charset " +
      Num(f.char_set) + " face " + f.face.toStdString());
}
void RecordingOutput::CreatePalette(std::uint32_t slot) { Add("CreatePalette " + Num(slot)); }
void RecordingOutput::CreateRegion(std::uint32_t slot, const std::vector<QRect>& rects) {
  std::string line = "CreateRegion " + Num(slot);
  for (const QRect& r : rects) line += " [" + Box(r) + "]";
  Add(line);
}
void RecordingOutput::SelectObject(std::uint32_t slot) { Add("SelectObject " + Hex(slot)); }
void RecordingOutput::DeleteObject(std::uint32_t slot) { Add("DeleteObject " + Num(slot)); }
void RecordingOutput::LineTo(QPoint p) { Add("LineTo " + Pt(p)); }
void RecordingOutput::Polyline(const std::vector<QPoint>& p) { Add("Polyline" + Pts(p)); }
void RecordingOutput::PolylineTo(const std::vector<QPoint>& p) { Add("PolylineTo" + Pts(p)); }
void RecordingOutput::Polygon(const std::vector<QPoint>& p) { Add("Polygon" + Pts(p)); }
void RecordingOutput::PolyPolygon(const std::vector<std::vector<QPoint>>& p) {
  Add("PolyPolygon" + Polys(p));
}
void RecordingOutput::PolyPolyline(const std::vector<std::vector<QPoint>>& p) {
  Add("PolyPolyline" + Polys(p));
}
void RecordingOutput::PolyBezier(const std::vector<QPoint>& p) { Add("PolyBezier" + Pts(p)); }
void RecordingOutput::PolyBezierTo(const std::vector<QPoint>& p) { Add("PolyBezierTo" + Pts(p)); }
void RecordingOutput::Rectangle(const QRect& b) { Add("Rectangle " + Box(b)); }
void RecordingOutput::RoundRect(const QRect& b, QSize c) {
  Add("RoundRect " + Box(b) + " corner " + Num(c.width()) + " " + Num(c.height()));
}
void RecordingOutput::Ellipse(const QRect& b) { Add("Ellipse " + Box(b)); }
void RecordingOutput::Arc(const QRect& b, QPoint s, QPoint e) {
  Add("Arc " + Box(b) + " from " + Pt(s) + " to " + Pt(e));
}
void RecordingOutput::ArcTo(const QRect& b, QPoint s, QPoint e) {
  Add("ArcTo " + Box(b) + " from " + Pt(s) + " to " + Pt(e));
}
void RecordingOutput::Chord(const QRect& b, QPoint s, QPoint e) {
  Add("Chord " + Box(b) + " from " + Pt(s) + " to " + Pt(e));
}
void RecordingOutput::Pie(const QRect& b, QPoint s, QPoint e) {
  Add("Pie " + Box(b) + " from " + Pt(s) + " to " + Pt(e));
}
void RecordingOutput::ExtFloodFill(QPoint p, Colour c, int mode) {
  Add("ExtFloodFill " + Pt(p) + " " + Hex(c) + " mode " + Num(mode));
}
void RecordingOutput::SetPixel(QPoint p, Colour c) { Add("SetPixel " + Pt(p) + " " + Hex(c)); }
namespace {
constexpr const char* kHow[] = {"fill", "frame", "invert", "paint"};
}  // namespace

void RecordingOutput::DrawRegionObject(std::uint32_t region_slot, RegionPaint how,
                                       std::uint32_t brush_slot, QSize frame) {
  Add(std::string("DrawRegionObject ") + Num(region_slot) + " " + kHow[int(how)] + " brush " +
      Num(brush_slot) + " frame " + Num(frame.width()) + " " + Num(frame.height()));
}
void RecordingOutput::DrawRegion(const std::vector<QRect>& rects, RegionPaint how,
                                 std::uint32_t brush_slot, QSize frame) {
  std::string line = std::string("DrawRegion ") + kHow[int(how)] + " brush " + Num(brush_slot) +
                     " frame " + Num(frame.width()) + " " + Num(frame.height());
  for (const QRect& r : rects) line += " [" + Box(r) + "]";
  Add(line);
}
void RecordingOutput::BeginPath() { Add("BeginPath"); }
void RecordingOutput::EndPath() { Add("EndPath"); }
void RecordingOutput::CloseFigure() { Add("CloseFigure"); }
void RecordingOutput::AbortPath() { Add("AbortPath"); }
void RecordingOutput::FillPath() { Add("FillPath"); }
void RecordingOutput::StrokePath() { Add("StrokePath"); }
void RecordingOutput::StrokeAndFillPath() { Add("StrokeAndFillPath"); }
void RecordingOutput::SelectClipPath(int mode) { Add("SelectClipPath " + Num(mode)); }
void RecordingOutput::IntersectClipRect(const QRect& b) { Add("IntersectClipRect " + Box(b)); }
void RecordingOutput::ExcludeClipRect(const QRect& b) { Add("ExcludeClipRect " + Box(b)); }
void RecordingOutput::SelectClipRegion(const std::vector<QRect>& rects, int mode) {
  std::string line = "SelectClipRegion mode " + Num(mode);
  for (const QRect& r : rects) line += " [" + Box(r) + "]";
  Add(line);
}
void RecordingOutput::SelectClipRegionObject(std::uint32_t slot) {
  Add("SelectClipRegionObject " + Num(slot));
}
void RecordingOutput::OffsetClipRegion(QPoint d) { Add("OffsetClipRegion " + Pt(d)); }
void RecordingOutput::SetMetaRegion() { Add("SetMetaRegion"); }
void RecordingOutput::TextOut(const TextRun& t) {
  std::string line =
      "TextOut " + Pt(t.reference) + " \"" + t.text.toStdString() + "\" options " + Num(t.options);
  if (t.options & (gdi::kEtoOpaque | gdi::kEtoClipped)) line += " rect " + Box(t.rect);
  if (!t.dx.empty()) {
    line += " dx";
    for (std::int32_t d : t.dx) line += " " + Num(d);
  }
  Add(line);
}
void RecordingOutput::DrawBitmap(const BitmapBlit& b) {
  Add("DrawBitmap dest " + Pt(b.dest.topLeft()) + " " + Num(b.dest.width()) + "x" +
      Num(b.dest.height()) + " source " + Pt(b.source.topLeft()) + " " + Num(b.source.width()) +
      "x" + Num(b.source.height()) + " image " +
      (b.image ? Num(b.image->width()) + "x" + Num(b.image->height()) : std::string("none")) +
      " rop " + Hex(b.rop));
}
void RecordingOutput::PatBlt(const QRect& d, std::uint32_t rop) {
  Add("PatBlt " + Pt(d.topLeft()) + " " + Num(d.width()) + "x" + Num(d.height()) + " rop " +
      Hex(rop));
}
