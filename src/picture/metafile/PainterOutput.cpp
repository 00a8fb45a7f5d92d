#include "picture/metafile/PainterOutput.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/metafile/BlendedBitmaps.h"
#include "picture/metafile/FontChoice.h"
#include "picture/metafile/Fonts.h"
#include "picture/metafile/GdiStyles.h"
#include "picture/metafile/GlyphText.h"
#include "picture/metafile/MonochromePattern.h"
#include "picture/metafile/RasterOps.h"

namespace {

// Output coordinates are kept within this range, well inside what the rasteriser's fixed
// point arithmetic holds; a point further out is pulled in.
constexpr double kCoordinateLimit = 1 << 22;

// The budget of pixel work: this many times the output's area, plus a floor for small ones.
constexpr double kBudgetPerPixel = 256;
constexpr double kBudgetFloor = 1 << 26;

QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

double Clamp(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// 8 x 8 hatch patterns ([MS-WMF] 2.1.1.12 HatchStyle), one bit per pixel, top row first.
bool HatchBit(std::uint32_t hatch, int x, int y) {
  switch (hatch) {
    case 0:  // HS_HORIZONTAL
      return y == 7;
    case 1:  // HS_VERTICAL
      return x == 7;
    case 2:  // HS_FDIAGONAL: \ from the top left
      return x == y;
    case 3:  // HS_BDIAGONAL: /
      return x == 7 - y;
    case 4:  // HS_CROSS
      return x == 7 || y == 7;
    case 5:  // HS_DIAGCROSS
      return x == y || x == 7 - y;
    default:
      return false;
  }
}

}  // namespace

PainterOutput::PainterOutput(QImage& target, QSizeF devicePixelsPerMm, const QTransform& playback)
    : target_(target), dc_(devicePixelsPerMm, playback, target.rect()) {
  const double area = double(target.width()) * target.height();
  budget_ = kBudgetPerPixel * area + kBudgetFloor;
  maxPenWidth_ = 2.0 * std::max(target.width(), target.height()) + 16;
  painter_.begin(&target_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  // Text is smoothed as each font asks (TextSmoothing); shapes and bitmaps stay aliased.
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

PainterOutput::~PainterOutput() { painter_.end(); }

// --- Mapping -------------------------------------------------------------------------------

void PainterOutput::SetMapMode(int mode) { dc_.SetMapMode(mode); }

void PainterOutput::SetWindowOrg(QPoint origin) {
  dc_.Current().windowOrg = origin;
  dc_.UpdateMapping();
}

void PainterOutput::SetWindowExt(QSize extent) {
  // [MS-EMF] 2.3.11.30: an extent of zero is refused.
  if (extent.width() == 0 || extent.height() == 0) return;
  dc_.Current().windowExt = extent;
  dc_.UpdateMapping();
}

void PainterOutput::SetViewportOrg(QPoint origin) {
  dc_.Current().viewportOrg = origin;
  dc_.UpdateMapping();
}

void PainterOutput::SetViewportExt(QSize extent) {
  if (extent.width() == 0 || extent.height() == 0) return;
  dc_.Current().viewportExt = extent;
  dc_.UpdateMapping();
}

namespace {
// Sums of 32-bit values from a file, held within int's range.
int SaturatingAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}
QPoint SaturatingAdd(QPoint a, QPoint b) {
  return QPoint(SaturatingAdd(a.x(), b.x()), SaturatingAdd(a.y(), b.y()));
}
}  // namespace

void PainterOutput::OffsetWindowOrg(QPoint delta) {
  dc_.Current().windowOrg = SaturatingAdd(dc_.Current().windowOrg, delta);
  dc_.UpdateMapping();
}

void PainterOutput::OffsetViewportOrg(QPoint delta) {
  dc_.Current().viewportOrg = SaturatingAdd(dc_.Current().viewportOrg, delta);
  dc_.UpdateMapping();
}

namespace {
QSize ScaleExtent(QSize ext, int xNum, int xDenom, int yNum, int yDenom) {
  if (xDenom == 0 || yDenom == 0) return ext;
  const long long w = static_cast<long long>(ext.width()) * xNum / xDenom;
  const long long h = static_cast<long long>(ext.height()) * yNum / yDenom;
  if (w == 0 || h == 0 || std::llabs(w) > INT32_MAX || std::llabs(h) > INT32_MAX) return ext;
  return QSize(int(w), int(h));
}
}  // namespace

void PainterOutput::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
  dc_.Current().windowExt = ScaleExtent(dc_.Current().windowExt, xNum, xDenom, yNum, yDenom);
  dc_.UpdateMapping();
}

void PainterOutput::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
  dc_.Current().viewportExt = ScaleExtent(dc_.Current().viewportExt, xNum, xDenom, yNum, yDenom);
  dc_.UpdateMapping();
}

void PainterOutput::ModifyWorldTransform(const QTransform& transform, int mode) {
  QTransform& world = dc_.Current().world;
  // A singular or non-finite transform would collapse or poison every later point.
  const bool usable = std::isfinite(transform.determinant()) &&
                      std::abs(transform.determinant()) > 1e-12 && std::isfinite(transform.dx()) &&
                      std::isfinite(transform.dy());
  switch (mode) {
    case gdi::kMwtIdentity:
      world = QTransform();
      break;
    case gdi::kMwtLeftMultiply:
      if (usable) world = transform * world;
      break;
    case gdi::kMwtRightMultiply:
      if (usable) world = world * transform;
      break;
    case gdi::kMwtSet:
      if (usable) world = transform;
      break;
    default:
      return;
  }
  dc_.UpdateMapping();
}

// --- State ---------------------------------------------------------------------------------

void PainterOutput::SaveDc() { dc_.Save(); }
void PainterOutput::RestoreDc(int which) { dc_.Restore(which); }
void PainterOutput::SetBkMode(int mode) {
  if (mode == gdi::kTransparent || mode == gdi::kOpaque) dc_.Current().bkMode = mode;
}
void PainterOutput::SetBkColour(Colour colour) { dc_.Current().bkColour = colour; }
void PainterOutput::SetTextColour(Colour colour) { dc_.Current().textColour = colour; }
void PainterOutput::SetTextAlign(std::uint32_t align) { dc_.Current().textAlign = align; }
void PainterOutput::SetTextCharExtra(int extra) { dc_.Current().textCharExtra = extra; }
void PainterOutput::SetPolyFillMode(int mode) {
  if (mode == gdi::kAlternate || mode == gdi::kWinding) dc_.Current().polyFillMode = mode;
}
void PainterOutput::SetRop2(int rop) {
  if (rop >= 1 && rop <= 16) dc_.Current().rop2 = rop;
}
void PainterOutput::SetArcDirection(int direction) {
  if (direction == gdi::kCounterClockwise || direction == gdi::kClockwise) {
    dc_.Current().arcDirection = direction;
  }
}

void PainterOutput::SetBrushOrg(QPoint origin) { dc_.Current().brushOrg = origin; }

void PainterOutput::MoveTo(QPoint point) {
  dc_.Current().current = point;
  if (dc_.inPath) dc_.path.moveTo(Map(point));
}

// --- Objects -------------------------------------------------------------------------------

void PainterOutput::CreatePen(std::uint32_t slot, const PenSpec& pen) { dc_.Store(slot, pen); }
void PainterOutput::CreateBrush(std::uint32_t slot, const BrushSpec& brush) {
  dc_.Store(slot, brush);
}
void PainterOutput::CreateFont(std::uint32_t slot, const FontSpec& font) { dc_.Store(slot, font); }
void PainterOutput::CreatePalette(std::uint32_t slot) { dc_.Store(slot, DeviceContext::Palette{}); }
void PainterOutput::CreateRegion(std::uint32_t slot, const std::vector<QRect>& rects) {
  dc_.Store(slot, DeviceContext::Region{rects});
}
void PainterOutput::SelectObject(std::uint32_t slot) { dc_.Select(slot); }
void PainterOutput::DeleteObject(std::uint32_t slot) { dc_.Erase(slot); }

// --- Geometry ------------------------------------------------------------------------------

QPointF PainterOutput::Map(QPointF logical) const {
  const QPointF p = dc_.LogicalToOutput().map(logical);
  return QPointF(Clamp(p.x()), Clamp(p.y()));
}

QPoint PainterOutput::MapRounded(QPoint logical) const {
  const QPointF p = Map(logical);
  return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

QPolygon PainterOutput::MapPolygon(const std::vector<QPoint>& points) const {
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const QPoint& p : points) polygon.append(MapRounded(p));
  return polygon;
}

double PainterOutput::DeviceScale() const {
  return std::sqrt(std::abs(dc_.LogicalToOutput().determinant()));
}

QRect PainterOutput::DeviceRect(const QRect& box) const {
  const QPoint a = MapRounded(box.topLeft());
  const QPoint b = MapRounded(QPoint(box.right(), box.bottom()));
  const int l = std::min(a.x(), b.x());
  const int r = std::max(a.x(), b.x());
  const int t = std::min(a.y(), b.y());
  const int btm = std::max(a.y(), b.y());
  return QRect(QPoint(l, t), QPoint(r - 1, btm - 1));  // empty when r == l or btm == t
}

namespace {
bool AxisAligned(const QTransform& t) { return t.m12() == 0 && t.m21() == 0; }
}  // namespace

QPainterPath PainterOutput::BoxShape(const QRect& box, const QPainterPath& unitShape) const {
  const QTransform& t = dc_.LogicalToOutput();
  QTransform unitToOutput;
  if (AxisAligned(t)) {
    // Corners to whole pixels, then the right and bottom edges left out: the shape's outline
    // runs through pixels left .. right - 1 as the GDI's does.
    const QRect d = DeviceRect(box);
    unitToOutput = QTransform(d.right() - d.left(), 0, 0, d.bottom() - d.top(), d.left(), d.top());
  } else {
    unitToOutput = QTransform(double(box.right()) - box.left(), 0, 0,
                              double(box.bottom()) - box.top(), box.left(), box.top()) *
                   t;
  }
  return unitToOutput.map(unitShape);
}

QPainterPath PainterOutput::ArcPath(const QRect& box, QPoint start, QPoint end,
                                    ArcShape shape) const {
  // Work in the unit square of the box: the radial lines through `start` and `end` cut the
  // ellipse where the arc begins and ends ([MS-EMF] 2.3.5.2 EMR_ARC).
  const double w = double(box.right()) - box.left();
  const double h = double(box.bottom()) - box.top();
  QPainterPath path;
  if (w == 0 || h == 0) return path;
  auto angleOf = [&](QPoint p) {
    const double ux = (p.x() - box.left()) / w - 0.5;
    const double uy = (p.y() - box.top()) / h - 0.5;
    if (ux == 0 && uy == 0) return 0.0;
    return std::atan2(-uy, ux) * 180 / std::numbers::pi;
  };
  const double a0 = angleOf(start);
  const double a1 = angleOf(end);
  // Counterclockwise as seen in the output, whatever way the mapping turns the unit square.
  const QTransform& t = dc_.LogicalToOutput();
  const double det = (w * h) * t.determinant();
  bool counterClockwise = dc_.Current().arcDirection == gdi::kCounterClockwise;
  if (det < 0) counterClockwise = !counterClockwise;
  double sweep = counterClockwise ? a1 - a0 : a0 - a1;
  while (sweep <= 0) sweep += 360;
  while (sweep > 360) sweep -= 360;
  if (!counterClockwise) sweep = -sweep;
  const QRectF unit(0, 0, 1, 1);
  QPainterPath u;
  if (shape == ArcShape::Pie) {
    u.moveTo(0.5, 0.5);
    u.arcTo(unit, a0, sweep);
    u.closeSubpath();
  } else {
    u.arcMoveTo(unit, a0);
    u.arcTo(unit, a0, sweep);
    if (shape == ArcShape::Chord) u.closeSubpath();
  }
  path = BoxShape(box, u);
  return path;
}

// --- Pens, brushes, clipping -----------------------------------------------------------------

bool PainterOutput::Charge(const QRectF& bounds, double extra) {
  if (budget_ <= 0) return false;
  const QRectF visible = bounds.intersected(QRectF(target_.rect()).adjusted(-1, -1, 1, 1));
  budget_ -= visible.width() * visible.height() + extra + 16;
  return true;
}

void PainterOutput::ApplyClip() {
  const std::optional<QRegion> clip = dc_.EffectiveClip();
  if (clip) {
    painter_.setClipRegion(*clip);
  } else {
    painter_.setClipping(false);
  }
}

void PainterOutput::ApplyRop2() {
  // Binary raster operations other than R2_COPYPEN are applied by raster_ops::PaintWithRop2.
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool PainterOutput::ApplyPen() {
  const DeviceContext::State& s = dc_.Current();
  const PenSpec& spec = s.pen;
  const std::uint32_t style = spec.style & gdi::kPsStyleMask;
  if (style == gdi::kPsNull || s.rop2 == gdi::kR2Nop) return false;
  QPen pen(ToQColor(spec.colour));
  const double width = std::min(std::abs(double(spec.width)) * DeviceScale(), maxPenWidth_);
  const bool geometric = width > 1.5;
  if (geometric) {
    pen.setWidthF(std::round(width));
    switch (spec.style & gdi::kPsEndcapMask) {
      case gdi::kPsEndcapSquare:
        pen.setCapStyle(Qt::SquareCap);
        break;
      case gdi::kPsEndcapFlat:
        pen.setCapStyle(Qt::FlatCap);
        break;
      default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (spec.style & gdi::kPsJoinMask) {
      case gdi::kPsJoinBevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
      case gdi::kPsJoinMiter:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
      default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
  } else {
    // One device pixel, which leaves out a line's last point as the GDI does.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
  }
  // Dash lengths of the GDI's cosmetic styles, in pen widths.
  switch (style) {
    case gdi::kPsDash:
      pen.setDashPattern({18, 6});
      break;
    case gdi::kPsDot:
      pen.setDashPattern({3, 3});
      break;
    case gdi::kPsDashDot:
      pen.setDashPattern({9, 6, 3, 6});
      break;
    case gdi::kPsDashDotDot:
      pen.setDashPattern({9, 3, 3, 3, 3, 3});
      break;
    default:
      // PS_USERSTYLE's own lengths (logical units for a geometric pen, pixels for a cosmetic
      // one), PS_ALTERNATE's single pixels.
      if (const QList<double> dashes =
              gdi_styles::UserDashes(spec, (spec.style & gdi::kPsGeometric) ? DeviceScale() : 1.0,
                                     geometric ? std::round(width) : 1.0);
          !dashes.isEmpty()) {
        pen.setDashPattern(dashes);
      }
      break;
  }
  painter_.setPen(pen);
  return true;
}

bool PainterOutput::ApplyBrush(const BrushSpec& spec) {
  const DeviceContext::State& s = dc_.Current();
  if (s.rop2 == gdi::kR2Nop) return false;
  switch (spec.style) {
    case gdi::kBsSolid:
      painter_.setBrush(ToQColor(spec.colour));
      break;
    case gdi::kBsHatched: {
      if (const auto solid =
              gdi_styles::SolidHatchColour(spec.hatch, spec.colour, s.textColour, s.bkColour)) {
        painter_.setBrush(ToQColor(*solid));
        break;
      }
      QImage tile(8, 8, QImage::Format_ARGB32);
      const QRgb fore = ToQColor(spec.colour).rgb();
      const QRgb back = s.bkMode == gdi::kOpaque ? ToQColor(s.bkColour).rgb() : qRgba(0, 0, 0, 0);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) tile.setPixel(x, y, HatchBit(spec.hatch, x, y) ? fore : back);
      }
      painter_.setBrush(QBrush(tile));
      break;
    }
    case gdi::kBsPattern:
      // A monochrome pattern: 0 bits in the text colour, 1 bits in the background colour.
      if (!spec.pattern || spec.pattern->isNull()) return false;
      painter_.setBrush(QBrush(ColourMonochrome(*spec.pattern, s.textColour, s.bkColour)));
      break;
    case gdi::kBsDibPattern:
    case gdi::kBsDibPatternPt:
      if (!spec.pattern || spec.pattern->isNull()) return false;
      painter_.setBrush(QBrush(*spec.pattern));
      break;
    default:
      return false;  // BS_NULL, and styles this player doesn't draw
  }
  // Hatches and patterns start at the brush origin, a point of the device.
  painter_.setBrushOrigin(dc_.Playback().map(QPointF(s.brushOrg)));
  return true;
}

void PainterOutput::Draw(const QPainterPath& path, bool fill, bool stroke) {
  if (dc_.inPath) {
    dc_.path.addPath(path);
    return;
  }
  const DeviceContext::State& s = dc_.Current();
  const double penWidth = std::abs(double(s.pen.width)) * DeviceScale();
  const QRectF bounds = path.controlPointRect();
  if (!Charge(bounds.adjusted(-penWidth, -penWidth, penWidth, penWidth), path.elementCount()))
    return;
  ApplyClip();
  ApplyRop2();
  QPainterPath shape = path;
  shape.setFillRule(s.polyFillMode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
  const QRectF area = bounds.adjusted(-penWidth, -penWidth, penWidth, penWidth);
  if (fill && ApplyBrush(s.brush)) {
    painter_.setPen(Qt::NoPen);
    raster_ops::PaintWithRop2(painter_, target_, area, s.rop2,
                              [&](QPainter& p) { p.drawPath(shape); });
  }
  if (stroke && ApplyPen()) {
    painter_.setBrush(Qt::NoBrush);
    raster_ops::PaintWithRop2(painter_, target_, area, s.rop2,
                              [&](QPainter& p) { p.drawPath(shape); });
  }
}

void PainterOutput::StrokeOpen(const QPainterPath& path) { Draw(path, false, true); }

// --- Drawing -------------------------------------------------------------------------------

void PainterOutput::LineTo(QPoint point) {
  DeviceContext::State& s = dc_.Current();
  QPainterPath path;
  if (dc_.inPath) {
    if (dc_.path.elementCount() == 0) dc_.path.moveTo(Map(s.current));
    dc_.path.lineTo(Map(point));
  } else {
    path.moveTo(MapRounded(s.current));
    path.lineTo(MapRounded(point));
    StrokeOpen(path);
  }
  s.current = point;
}

void PainterOutput::Polyline(const std::vector<QPoint>& points) {
  if (points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(MapPolygon(points));
  StrokeOpen(path);
}

void PainterOutput::PolylineTo(const std::vector<QPoint>& points) {
  if (points.empty()) return;
  DeviceContext::State& s = dc_.Current();
  if (dc_.inPath) {
    if (dc_.path.elementCount() == 0) dc_.path.moveTo(Map(s.current));
    for (const QPoint& p : points) dc_.path.lineTo(Map(p));
  } else {
    std::vector<QPoint> all;
    all.reserve(points.size() + 1);
    all.push_back(s.current);
    all.insert(all.end(), points.begin(), points.end());
    QPainterPath path;
    path.addPolygon(MapPolygon(all));
    StrokeOpen(path);
  }
  s.current = points.back();
}

void PainterOutput::Polygon(const std::vector<QPoint>& points) {
  if (points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(MapPolygon(points));
  path.closeSubpath();
  Draw(path, true, true);
}

void PainterOutput::PolyPolygon(const std::vector<std::vector<QPoint>>& polygons) {
  QPainterPath path;
  for (const auto& points : polygons) {
    if (points.size() < 2) continue;
    path.addPolygon(MapPolygon(points));
    path.closeSubpath();
  }
  if (!path.isEmpty()) Draw(path, true, true);
}

void PainterOutput::PolyPolyline(const std::vector<std::vector<QPoint>>& lines) {
  QPainterPath path;
  for (const auto& points : lines) {
    if (points.size() >= 2) path.addPolygon(MapPolygon(points));
  }
  if (!path.isEmpty()) StrokeOpen(path);
}

namespace {
// [MS-EMF] 2.3.5.16 EMR_POLYBEZIER: a start point, then three points per curve.
void AddBeziers(QPainterPath& path, const std::vector<QPointF>& points, std::size_t first) {
  for (std::size_t i = first; i + 2 < points.size(); i += 3) {
    path.cubicTo(points[i], points[i + 1], points[i + 2]);
  }
}
}  // namespace

void PainterOutput::PolyBezier(const std::vector<QPoint>& points) {
  if (points.size() < 4) return;
  std::vector<QPointF> mapped;
  mapped.reserve(points.size());
  for (const QPoint& p : points) mapped.push_back(Map(p));
  QPainterPath path(mapped[0]);
  AddBeziers(path, mapped, 1);
  if (dc_.inPath) {
    dc_.path.moveTo(mapped[0]);
    AddBeziers(dc_.path, mapped, 1);
    return;
  }
  StrokeOpen(path);
}

void PainterOutput::PolyBezierTo(const std::vector<QPoint>& points) {
  if (points.size() < 3) return;
  DeviceContext::State& s = dc_.Current();
  std::vector<QPointF> mapped;
  mapped.reserve(points.size());
  for (const QPoint& p : points) mapped.push_back(Map(p));
  if (dc_.inPath) {
    if (dc_.path.elementCount() == 0) dc_.path.moveTo(Map(s.current));
    AddBeziers(dc_.path, mapped, 0);
  } else {
    QPainterPath path(Map(s.current));
    AddBeziers(path, mapped, 0);
    StrokeOpen(path);
  }
  s.current = points[points.size() - 1 - (points.size() % 3)];
}

void PainterOutput::Rectangle(const QRect& box) {
  QPainterPath unit;
  unit.addRect(0, 0, 1, 1);
  Draw(BoxShape(box, unit), true, true);
}

void PainterOutput::RoundRect(const QRect& box, QSize corner) {
  const double w = std::abs(double(box.right()) - box.left());
  const double h = std::abs(double(box.bottom()) - box.top());
  if (w == 0 || h == 0) return;
  QPainterPath unit;
  unit.addRoundedRect(
      QRectF(0, 0, 1, 1), std::min(100.0, 100 * std::abs(double(corner.width())) / w),
      std::min(100.0, 100 * std::abs(double(corner.height())) / h), Qt::RelativeSize);
  Draw(BoxShape(box, unit), true, true);
}

void PainterOutput::Ellipse(const QRect& box) {
  if (!dc_.inPath && AxisAligned(dc_.LogicalToOutput())) {
    // Qt's own ellipse rasteriser is symmetric, as the GDI's is, where a flattened path is
    // not: small ellipses (a chart's markers) come out as the GDI draws them.
    const QRect d = DeviceRect(box);
    if (d.isEmpty()) return;
    const DeviceContext::State& s = dc_.Current();
    const double pen = std::abs(double(s.pen.width)) * DeviceScale();
    if (!Charge(QRectF(d).adjusted(-pen, -pen, pen, pen))) return;
    ApplyClip();
    ApplyRop2();
    const QRect outline(d.left(), d.top(), d.width() - 1, d.height() - 1);
    const QRectF area = QRectF(d).adjusted(-pen, -pen, pen, pen);
    if (ApplyBrush(s.brush)) {
      painter_.setPen(Qt::NoPen);
      raster_ops::PaintWithRop2(painter_, target_, area, s.rop2,
                                [&](QPainter& p) { p.drawEllipse(outline); });
    }
    if (ApplyPen()) {
      painter_.setBrush(Qt::NoBrush);
      raster_ops::PaintWithRop2(painter_, target_, area, s.rop2,
                                [&](QPainter& p) { p.drawEllipse(outline); });
    }
    return;
  }
  QPainterPath unit;
  unit.addEllipse(QRectF(0, 0, 1, 1));
  Draw(BoxShape(box, unit), true, true);
}

void PainterOutput::Arc(const QRect& box, QPoint start, QPoint end) {
  StrokeOpen(ArcPath(box, start, end, ArcShape::Open));
}

void PainterOutput::ArcTo(const QRect& box, QPoint start, QPoint end) {
  // [MS-EMF] 2.3.5.3 EMR_ARCTO: a line from the current position to the arc's start, the
  // arc, and the current position moves to its end.
  DeviceContext::State& s = dc_.Current();
  const QPainterPath arc = ArcPath(box, start, end, ArcShape::Open);
  if (arc.isEmpty()) return;
  QPainterPath path(Map(s.current));
  path.connectPath(arc);
  if (dc_.inPath) {
    if (dc_.path.elementCount() == 0) dc_.path.moveTo(Map(s.current));
    dc_.path.connectPath(arc);
  } else {
    StrokeOpen(path);
  }
  const QPointF last = arc.currentPosition();
  const auto inverse = dc_.LogicalToOutput().inverted();
  const QPointF logical = inverse.map(last);
  s.current = QPoint(int(std::lround(Clamp(logical.x()))), int(std::lround(Clamp(logical.y()))));
}

void PainterOutput::Chord(const QRect& box, QPoint start, QPoint end) {
  Draw(ArcPath(box, start, end, ArcShape::Chord), true, true);
}

void PainterOutput::Pie(const QRect& box, QPoint start, QPoint end) {
  Draw(ArcPath(box, start, end, ArcShape::Pie), true, true);
}

void PainterOutput::SetPixel(QPoint point, Colour colour) {
  const QPoint p = MapRounded(point);
  if (!target_.rect().contains(p) || !Charge(QRectF(p, QSizeF(1, 1)))) return;
  ApplyClip();
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_.fillRect(QRect(p, QSize(1, 1)), ToQColor(colour));
}

void PainterOutput::FillRegion(std::uint32_t regionSlot, std::uint32_t brushSlot) {
  const DeviceContext::Object* region = dc_.Find(regionSlot);
  const DeviceContext::Object* brush = dc_.Find(brushSlot);
  if (region == nullptr || brush == nullptr) return;
  const auto* rects = std::get_if<DeviceContext::Region>(region);
  const auto* spec = std::get_if<BrushSpec>(brush);
  if (rects == nullptr || spec == nullptr) return;
  QPainterPath path;
  for (const QRect& r : rects->rects) {
    const QRect d = DeviceRect(r);
    if (!d.isEmpty()) path.addRect(QRectF(d.left(), d.top(), d.width(), d.height()));
  }
  if (path.isEmpty() || !Charge(path.controlPointRect())) return;
  ApplyClip();
  ApplyRop2();
  if (ApplyBrush(*spec)) {
    painter_.setPen(Qt::NoPen);
    raster_ops::PaintWithRop2(painter_, target_, path.controlPointRect(), dc_.Current().rop2,
                              [&](QPainter& p) { p.drawPath(path); });
  }
}

// --- Paths ---------------------------------------------------------------------------------

void PainterOutput::BeginPath() {
  dc_.inPath = true;
  dc_.path = QPainterPath();
  dc_.path.moveTo(Map(dc_.Current().current));
}
void PainterOutput::EndPath() { dc_.inPath = false; }
void PainterOutput::CloseFigure() {
  if (dc_.inPath) dc_.path.closeSubpath();
}
void PainterOutput::AbortPath() {
  dc_.inPath = false;
  dc_.path = QPainterPath();
}

void PainterOutput::FillPath() {
  if (dc_.inPath) return;
  const QPainterPath path = dc_.path;
  dc_.path = QPainterPath();
  Draw(path, true, false);
}

void PainterOutput::StrokePath() {
  if (dc_.inPath) return;
  const QPainterPath path = dc_.path;
  dc_.path = QPainterPath();
  Draw(path, false, true);
}

void PainterOutput::StrokeAndFillPath() {
  if (dc_.inPath) return;
  const QPainterPath path = dc_.path;
  dc_.path = QPainterPath();
  Draw(path, true, true);
}

void PainterOutput::SelectClipPath(int mode) {
  if (dc_.inPath) return;
  // Each figure's region under the fill mode: overlapping figures cancel out (alternate) or
  // add up (winding).
  const bool winding = dc_.Current().polyFillMode == gdi::kWinding;
  QRegion region;
  for (const QPolygonF& figure : dc_.path.toSubpathPolygons()) {
    if (figure.size() < 3) continue;
    const QRegion part(figure.toPolygon(), winding ? Qt::WindingFill : Qt::OddEvenFill);
    region = winding ? region.united(part) : region.xored(part);
  }
  dc_.path = QPainterPath();
  CombineClip(region, mode);
}

// --- Clipping ------------------------------------------------------------------------------

void PainterOutput::CombineClip(const QRegion& region, int mode) {
  std::optional<QRegion>& clip = dc_.Current().clip;
  const QRegion current = clip ? *clip : QRegion(target_.rect());
  switch (mode) {
    case gdi::kRgnAnd:
      clip = current.intersected(region);
      break;
    case gdi::kRgnOr:
      clip = current.united(region);
      break;
    case gdi::kRgnXor:
      clip = current.xored(region);
      break;
    case gdi::kRgnDiff:
      clip = current.subtracted(region);
      break;
    case gdi::kRgnCopy:
      clip = region;
      break;
    default:
      break;
  }
}

void PainterOutput::IntersectClipRect(const QRect& box) {
  CombineClip(QRegion(DeviceRect(box)), gdi::kRgnAnd);
}

void PainterOutput::ExcludeClipRect(const QRect& box) {
  CombineClip(QRegion(DeviceRect(box)), gdi::kRgnDiff);
}

void PainterOutput::SelectClipRegion(const std::vector<QRect>& rects, int mode) {
  if (rects.empty() && mode == gdi::kRgnCopy) {
    dc_.Current().clip.reset();
    return;
  }
  QRegion region;
  const QTransform& playback = dc_.Playback();
  for (const QRect& r : rects) {
    // Region rectangles leave out their right and bottom edges.
    const QRectF d =
        playback.mapRect(QRectF(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom())));
    const QRect pixels(
        QPoint(int(std::lround(Clamp(d.left()))), int(std::lround(Clamp(d.top())))),
        QPoint(int(std::lround(Clamp(d.right()))) - 1, int(std::lround(Clamp(d.bottom()))) - 1));
    if (!pixels.isEmpty()) region += pixels;
  }
  CombineClip(region, mode);
}

void PainterOutput::SelectClipRegionObject(std::uint32_t slot) {
  const DeviceContext::Object* object = dc_.Find(slot);
  const auto* region = object ? std::get_if<DeviceContext::Region>(object) : nullptr;
  if (region == nullptr) {
    dc_.Current().clip.reset();
    return;
  }
  QRegion pixels;
  for (const QRect& r : region->rects) pixels += DeviceRect(r);
  CombineClip(pixels, gdi::kRgnCopy);
}

void PainterOutput::OffsetClipRegion(QPoint delta) {
  std::optional<QRegion>& clip = dc_.Current().clip;
  if (!clip) return;
  const QPointF d = Map(delta) - Map(QPoint(0, 0));
  // A clip moved far beyond the output clips everything; stopping there keeps the region's
  // coordinates within int however many offsets follow.
  const QRect moved =
      clip->boundingRect().translated(int(std::lround(d.x())), int(std::lround(d.y())));
  if (std::abs(moved.left()) > kCoordinateLimit || std::abs(moved.top()) > kCoordinateLimit) {
    clip = QRegion();
    return;
  }
  clip->translate(int(std::lround(d.x())), int(std::lround(d.y())));
}

void PainterOutput::SetMetaRegion() {
  DeviceContext::State& s = dc_.Current();
  s.metaClip = dc_.EffectiveClip();
  s.clip.reset();
}

// --- Text ----------------------------------------------------------------------------------

void PainterOutput::TextOut(const TextSpec& record) {
  DeviceContext::State& s = dc_.Current();
  // The characters as the chosen face takes them (the Symbol face by its byte codes).
  TextSpec text = record;
  const bool glyphs = (record.options & gdi::kEtoGlyphIndex) != 0;
  if (!glyphs) text.text = TextForFace(s.font, record.text);
  if (dc_.inPath) return;  // text in a path bracket is not drawn by this player
  const QTransform& t = dc_.LogicalToOutput();
  const double scaleX = std::hypot(t.m11(), t.m12());
  const double scaleY = std::hypot(t.m21(), t.m22());
  const bool updateCp = (s.textAlign & gdi::kTaUpdateCp) != 0;
  const QPointF reference = Map(updateCp ? s.current : text.reference);

  // The font's size in output pixels. A height of 0 asks for the default, about 12 points.
  const double heightPixels = s.font.height == 0 ? 16.0 : std::abs(double(s.font.height)) * scaleY;
  const double maxEm = 4.0 * std::max(target_.width(), target_.height()) + 64;
  const int em = std::min(EmPixelsFor(s.font, heightPixels), int(std::min(maxEm, 1e5)));
  const double widthPixels = std::min(std::abs(double(s.font.width)) * scaleX, maxEm);
  const QFont font = MakeFont(s.font, em, widthPixels);
  const QFontMetricsF metrics(font);

  // Advances: the file's own, when it gives them, else the face's.
  const qsizetype n = text.text.size();
  std::vector<double> advances(static_cast<std::size_t>(n), 0.0);
  const bool pdy = (text.options & gdi::kEtoPdy) != 0;
  const std::size_t step = pdy ? 2 : 1;
  const bool haveDx = text.dx.size() >= static_cast<std::size_t>(n) * step && n > 0;
  const std::vector<double> glyphAdvances =
      glyphs && !haveDx ? glyph_text::Advances(font, text.text) : std::vector<double>();
  double total = 0;
  for (qsizetype i = 0; i < n; ++i) {
    double a;
    if (haveDx) {
      a = text.dx[static_cast<std::size_t>(i) * step] * scaleX;
    } else {
      a = (glyphs ? glyphAdvances[static_cast<std::size_t>(i)]
                  : metrics.horizontalAdvance(text.text.at(i))) +
          s.textCharExtra * scaleX;
    }
    advances[static_cast<std::size_t>(i)] = a;
    total += a;
  }
  if (!Charge(QRectF(reference - QPointF(em, em), QSizeF(std::abs(total) + 2 * em, 3.0 * em)),
              double(n) * 1024)) {
    return;
  }

  // The baseline's direction: the escapement, counterclockwise in logical space, so that a
  // mapping that turns y upwards turns it too (a chart's upright axis label, 270 degrees in a
  // y-up mapping, reads upwards); turned with the world transform when that rotates. The
  // glyphs themselves are never mirrored.
  double angle = -double(s.font.escapement) / 10.0;
  if (t.determinant() < 0) angle = -angle;
  const QTransform& world = s.world;
  if (world.m12() != 0 || world.m21() != 0) {
    angle += std::atan2(t.m12(), t.m11()) * 180 / std::numbers::pi;
  }

  double x0 = 0;
  switch (s.textAlign & gdi::kTaHorizontalMask) {
    case gdi::kTaRight:
      x0 = -total;
      break;
    case gdi::kTaCenter:
      x0 = -total / 2;
      break;
    default:
      break;
  }
  double baseline = metrics.ascent();
  switch (s.textAlign & gdi::kTaVerticalMask) {
    case gdi::kTaBottom:
      baseline = -metrics.descent();
      break;
    case gdi::kTaBaseline:
      baseline = 0;
      break;
    default:
      break;
  }

  ApplyClip();
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const bool hasRect = (text.options & (gdi::kEtoOpaque | gdi::kEtoClipped)) != 0;
  const QRect rect = hasRect ? DeviceRect(text.rect) : QRect();
  if ((text.options & gdi::kEtoOpaque) && !rect.isEmpty()) {
    painter_.fillRect(rect, ToQColor(s.bkColour));
  }
  painter_.save();
  if ((text.options & gdi::kEtoClipped) && !rect.isEmpty()) {
    painter_.setClipRect(rect, Qt::IntersectClip);
  }
  painter_.setTransform(
      QTransform().translate(std::round(reference.x()), std::round(reference.y())).rotate(angle));
  if (s.bkMode == gdi::kOpaque && n > 0) {
    painter_.fillRect(
        QRectF(x0, baseline - metrics.ascent(), total, metrics.ascent() + metrics.descent()),
        ToQColor(s.bkColour));
  }
  painter_.setFont(font);
  painter_.setPen(ToQColor(s.textColour));
  if (glyphs) {
    std::vector<QPointF> origins;
    double x = x0;
    double y = baseline;
    for (qsizetype i = 0; i < n; ++i) {
      origins.emplace_back(std::round(x), std::round(y));
      x += advances[static_cast<std::size_t>(i)];
      if (pdy && haveDx) y -= text.dx[static_cast<std::size_t>(i) * 2 + 1] * scaleY;
    }
    glyph_text::Draw(painter_, font, text.text, origins);
  } else if (haveDx || s.textCharExtra != 0) {
    double x = x0;
    double y = baseline;
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = text.text.at(i);
      if (c.isHighSurrogate() && i + 1 < n) {
        painter_.drawText(QPointF(std::round(x), std::round(y)), text.text.mid(i, 2));
      } else if (!c.isLowSurrogate()) {
        painter_.drawText(QPointF(std::round(x), std::round(y)), QString(c));
      }
      x += advances[static_cast<std::size_t>(i)];
      if (pdy && haveDx) y -= text.dx[static_cast<std::size_t>(i) * 2 + 1] * scaleY;
    }
  } else if (n > 0) {
    painter_.drawText(QPointF(std::round(x0), std::round(baseline)), text.text);
  }
  painter_.restore();

  if (updateCp && scaleX > 0) {
    // The current position moves along the baseline by the text's width.
    s.current.setX(SaturatingAdd(s.current.x(),
                                 int(std::lround(Clamp(total / scaleX * (t.m11() < 0 ? -1 : 1))))));
  }
}

// --- Bitmaps -------------------------------------------------------------------------------

void PainterOutput::DrawBitmap(const BitmapSpec& bitmap) {
  if (!bitmap.image || bitmap.image->isNull() || bitmap.source.width() == 0 ||
      bitmap.source.height() == 0 || bitmap.dest.width() == 0 || bitmap.dest.height() == 0) {
    return;
  }
  if (dc_.inPath) return;
  // Source pixels to logical units to output pixels. With an axis-aligned mapping the
  // destination's corners go to whole pixels first, as the GDI's do.
  const QRect& src = bitmap.source;
  const QRect& dst = bitmap.dest;
  const QTransform& t = dc_.LogicalToOutput();
  QTransform sourceToOutput;
  QRegion destClip;
  if (AxisAligned(t)) {
    const QPoint a = MapRounded(dst.topLeft());
    const QPoint b = MapRounded(QPoint(dst.left() + dst.width(), dst.top() + dst.height()));
    const double sx = double(b.x() - a.x()) / src.width();
    const double sy = double(b.y() - a.y()) / src.height();
    if (sx == 0 || sy == 0) return;
    sourceToOutput = QTransform(sx, 0, 0, sy, a.x() - src.left() * sx, a.y() - src.top() * sy);
    destClip = QRegion(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                             QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1)));
  } else {
    const double sx = double(dst.width()) / src.width();
    const double sy = double(dst.height()) / src.height();
    sourceToOutput =
        QTransform(sx, 0, 0, sy, dst.left() - src.left() * sx, dst.top() - src.top() * sy) * t;
    destClip = QRegion(sourceToOutput.mapToPolygon(src));
  }
  if (!Charge(destClip.boundingRect())) return;
  const std::optional<QRegion> clip = dc_.EffectiveClip();
  if (bitmap.rop != gdi::kSrcCopy) {
    raster_ops::Rop3Blit blit;
    blit.covered = clip ? clip->intersected(destClip) : destClip;
    blit.rop = bitmap.rop;
    blit.image = bitmap.image.get();
    blit.source_part = src.normalized().intersected(bitmap.image->rect());
    blit.source_to_output = sourceToOutput;
    blit.pattern = ApplyBrush(dc_.Current().brush) ? painter_.brush() : QBrush();
    blit.pattern_origin = painter_.brushOrigin();
    blit.pattern_background = ToQColor(dc_.Current().bkColour);
    raster_ops::BlitWithRop3(target_, blit);
    return;
  }
  painter_.save();
  painter_.setClipRegion(clip ? clip->intersected(destClip) : destClip);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_.setTransform(sourceToOutput);
  const QRect part = src.normalized().intersected(bitmap.image->rect());
  if (!part.isEmpty()) {
    if (bitmap.transparent || bitmap.constant_alpha) {
      painter_.drawImage(part.topLeft(),
                         blended_bitmaps::Prepare(*bitmap.image, bitmap.transparent,
                                                  bitmap.constant_alpha, bitmap.source_alpha),
                         part);
    } else {
      painter_.drawImage(part.topLeft(), *bitmap.image, part);
    }
  }
  painter_.restore();
}

void PainterOutput::PatBlt(const QRect& dest, std::uint32_t rop) {
  if (dc_.inPath || dest.width() == 0 || dest.height() == 0) return;
  const QPoint a = MapRounded(dest.topLeft());
  const QPoint b = MapRounded(QPoint(dest.left() + dest.width(), dest.top() + dest.height()));
  const QRect pixels(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
  if (pixels.isEmpty() || !Charge(pixels)) return;
  ApplyClip();
  painter_.setPen(Qt::NoPen);
  switch (rop) {
    case gdi::kBlackness:
      painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
      painter_.fillRect(pixels, Qt::black);
      break;
    case gdi::kWhiteness:
      painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
      painter_.fillRect(pixels, Qt::white);
      break;
    case gdi::kDstInvert:
      painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
      painter_.fillRect(pixels, Qt::black);
      break;
    case gdi::kPatCopy:
    case gdi::kPatInvert:
      painter_.setCompositionMode(rop == gdi::kPatCopy ? QPainter::CompositionMode_SourceOver
                                                       : QPainter::RasterOp_SourceXorDestination);
      if (ApplyBrush(dc_.Current().brush)) painter_.drawRect(pixels);
      break;
    default: {
      const std::optional<QRegion> clip = dc_.EffectiveClip();
      raster_ops::Rop3Blit blit;
      blit.covered = clip ? clip->intersected(QRegion(pixels)) : QRegion(pixels);
      blit.rop = rop;
      blit.pattern = ApplyBrush(dc_.Current().brush) ? painter_.brush() : QBrush();
      blit.pattern_origin = painter_.brushOrigin();
      blit.pattern_background = ToQColor(dc_.Current().bkColour);
      raster_ops::BlitWithRop3(target_, blit);
      break;
    }
  }
}

// --- Gradients -----------------------------------------------------------------------------

void PainterOutput::GradientFill(const std::vector<gradients::Vertex>& vertices,
                                 const std::vector<gradients::Shape>& shapes, std::uint32_t mode) {
  if (dc_.inPath || vertices.empty() || shapes.empty()) return;
  QRectF bounds;
  for (const gradients::Vertex& v : vertices) bounds |= QRectF(Map(v.point), QSizeF(1, 1));
  if (!Charge(bounds, double(shapes.size()) * 16)) return;
  const std::optional<QRegion> clip = dc_.EffectiveClip();
  gradients::Paint(painter_, target_, dc_.LogicalToOutput(), clip ? *clip : QRegion(target_.rect()),
                   vertices, shapes, mode);
}
