#include "picture/metafile/device/GdiDevice.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "picture/metafile/device/BlitPlacement.h"
#include "picture/metafile/device/DeviceGeometry.h"
#include "picture/metafile/device/Regions.h"
#include "picture/metafile/gdi/GdiStyles.h"
#include "picture/metafile/pixels/BezierPoints.h"
#include "picture/metafile/pixels/PolygonPixels.h"
#include "picture/metafile/pixels/WidePen.h"

using device_geometry::AxisAligned;
using device_geometry::Clamp;
using device_geometry::kCoordinateLimit;
using device_geometry::OnOutput;
using device_geometry::SaturatingAdd;
using work_budget::kPerGlyph;
using work_budget::kPerLayerPixel;
using work_budget::kPerPathElement;
using work_budget::kPerRegionRect;

GdiDevice::GdiDevice(GdiSurface& surface, QRect output, QSizeF device_pixels_per_mm,
                     const QTransform& playback)
    : surface_(surface),
      output_(output),
      dc_(device_pixels_per_mm, playback, output),
      budget_(output),
      max_pen_width_(2.0 * std::max(output.width(), output.height()) + 16) {}

// --- Mapping -------------------------------------------------------------------------------

void GdiDevice::SetMapMode(int mode) { dc_.SetMapMode(mode); }

void GdiDevice::SetWindowOrg(QPoint origin) { dc_.SetWindowOrg(origin); }
void GdiDevice::SetWindowExt(QSize extent) { dc_.SetWindowExt(extent); }
void GdiDevice::SetViewportOrg(QPoint origin) { dc_.SetViewportOrg(origin); }
void GdiDevice::SetViewportExt(QSize extent) { dc_.SetViewportExt(extent); }
void GdiDevice::OffsetWindowOrg(QPoint delta) { dc_.OffsetWindowOrg(delta); }
void GdiDevice::OffsetViewportOrg(QPoint delta) { dc_.OffsetViewportOrg(delta); }
void GdiDevice::ScaleWindowExt(int x_num, int x_denom, int y_num, int y_denom) {
  dc_.ScaleWindowExt(x_num, x_denom, y_num, y_denom);
}
void GdiDevice::ScaleViewportExt(int x_num, int x_denom, int y_num, int y_denom) {
  dc_.ScaleViewportExt(x_num, x_denom, y_num, y_denom);
}
void GdiDevice::ModifyWorldTransform(const QTransform& transform, int mode) {
  dc_.ModifyWorldTransform(transform, mode);
}

// --- State ---------------------------------------------------------------------------------

void GdiDevice::SaveDc() { dc_.Save(); }
void GdiDevice::RestoreDc(int which) { dc_.Restore(which); }
void GdiDevice::SetBkMode(int mode) { dc_.SetBkMode(mode); }
void GdiDevice::SetBkColour(Colour colour) { dc_.SetBkColour(colour); }
void GdiDevice::SetTextColour(Colour colour) { dc_.SetTextColour(colour); }
void GdiDevice::SetTextAlign(std::uint32_t align) { dc_.SetTextAlign(align); }
void GdiDevice::SetTextCharExtra(int extra) { dc_.SetTextCharExtra(extra); }
void GdiDevice::SetPolyFillMode(int mode) { dc_.SetPolyFillMode(mode); }
void GdiDevice::SetRop2(int rop) { dc_.SetRop2(rop); }
void GdiDevice::SetArcDirection(int direction) { dc_.SetArcDirection(direction); }

void GdiDevice::SetBrushOrg(QPoint origin) { dc_.SetBrushOrg(origin); }

void GdiDevice::MoveTo(QPoint point) {
  dc_.SetCurrentPosition(point);
  if (path_.Recording()) path_.MoveTo(MapRounded(point));
}

// --- Objects -------------------------------------------------------------------------------

void GdiDevice::CreatePen(std::uint32_t slot, const LogicalPen& pen) { dc_.Store(slot, pen); }
void GdiDevice::CreateBrush(std::uint32_t slot, const LogicalBrush& brush) {
  dc_.Store(slot, brush);
}
void GdiDevice::CreateFont(std::uint32_t slot, const LogicalFont& font) { dc_.Store(slot, font); }
void GdiDevice::CreatePalette(std::uint32_t slot) { dc_.Store(slot, DeviceContext::Palette{}); }
void GdiDevice::CreateRegion(std::uint32_t slot, const std::vector<QRect>& rects) {
  dc_.Store(slot, DeviceContext::Region{rects});
}
void GdiDevice::SelectObject(std::uint32_t slot) { dc_.Select(slot); }
void GdiDevice::DeleteObject(std::uint32_t slot) { dc_.Erase(slot); }

// --- Geometry ------------------------------------------------------------------------------

QPointF GdiDevice::Map(QPointF logical) const {
  return device_geometry::Mapped(dc_.LogicalToOutput(), logical);
}

QPoint GdiDevice::MapRounded(QPoint logical) const {
  return device_geometry::Rounded(dc_.LogicalToOutput(), logical);
}

QPolygon GdiDevice::MapPolygon(const std::vector<QPoint>& points) const {
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const QPoint& p : points) polygon.append(MapRounded(p));
  return polygon;
}

double GdiDevice::DeviceScale() const {
  return std::sqrt(std::abs(dc_.LogicalToOutput().determinant()));
}

QRect GdiDevice::DeviceRect(const QRect& box) const {
  const QPoint a = MapRounded(box.topLeft());
  const QPoint b = MapRounded(QPoint(box.right(), box.bottom()));
  const int l = std::min(a.x(), b.x());
  const int r = std::max(a.x(), b.x());
  const int t = std::min(a.y(), b.y());
  const int btm = std::max(a.y(), b.y());
  return QRect(QPoint(l, t), QPoint(r - 1, btm - 1));  // empty when r == l or btm == t
}

QRect GdiDevice::FrameRect(const QRect& box) const {
  // A PS_INSIDEFRAME pen wider than a pixel shrinks the figure so that its outline fits
  // inside the box ([MS-WMF] PenStyle Enumeration). A pen w pixels wide covers the
  // pixels from w / 2 before its centre line to (w - 1) / 2 after it.
  const QRect d = DeviceRect(box);
  const LogicalPen& pen = dc_.Current().pen;
  if (path_.Recording() || (pen.style & gdi::kPsStyleMask) != gdi::kPsInsideFrame) return d;
  const int width = int(PenPixels());
  if (width <= 1) return d;
  return d.adjusted(width / 2, width / 2, -((width - 1) / 2), -((width - 1) / 2));
}

QPainterPath GdiDevice::BoxShape(const QRect& box, const QPainterPath& unit_shape) const {
  const QTransform& t = dc_.LogicalToOutput();
  QTransform unit_to_output;
  if (AxisAligned(t)) {
    // Corners to whole pixels, then the right and bottom edges left out: the shape's outline
    // runs through pixels left .. right - 1 as the GDI's does.
    const QRect d = FrameRect(box);
    unit_to_output =
        QTransform(d.right() - d.left(), 0, 0, d.bottom() - d.top(), d.left(), d.top());
  } else {
    unit_to_output = QTransform(double(box.right()) - box.left(), 0, 0,
                                double(box.bottom()) - box.top(), box.left(), box.top()) *
                     t;
  }
  return unit_to_output.map(unit_shape);
}

QPainterPath GdiDevice::ArcPath(const QRect& box, QPoint start, QPoint end, ArcShape shape) const {
  // Work in the unit square of the box: the radial lines through `start` and `end` cut the
  // ellipse where the arc begins and ends ([MS-EMF] 2.3.5.2 EMR_ARC).
  const double w = double(box.right()) - box.left();
  const double h = double(box.bottom()) - box.top();
  QPainterPath path;
  if (w == 0 || h == 0) return path;
  auto angle_of = [&](QPoint p) {
    const double ux = (double(p.x()) - box.left()) / w - 0.5;
    const double uy = (double(p.y()) - box.top()) / h - 0.5;
    if (ux == 0 && uy == 0) return 0.0;
    return std::atan2(-uy, ux) * 180 / std::numbers::pi;
  };
  const double a0 = angle_of(start);
  const double a1 = angle_of(end);
  // Counterclockwise as seen in the output, whatever way the mapping turns the unit square.
  const QTransform& t = dc_.LogicalToOutput();
  const double det = (w * h) * t.determinant();
  bool counter_clockwise = dc_.Current().arc_direction == gdi::kCounterClockwise;
  if (det < 0) counter_clockwise = !counter_clockwise;
  double sweep = counter_clockwise ? a1 - a0 : a0 - a1;
  while (sweep <= 0) sweep += 360;
  while (sweep > 360) sweep -= 360;
  if (!counter_clockwise) sweep = -sweep;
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

// --- Costs, paid before anything is drawn --------------------------------------------------

double GdiDevice::LayerCost(const QRectF& bounds, bool fill, bool stroke) const {
  return budget_.LayerCost(bounds, dc_.Current().rop2, fill, stroke);
}

double GdiDevice::ShapeCost(const DeviceShape& shape, bool fill, double pen_width) const {
  SegmentCost cost(QRectF(output_).adjusted(-1, -1, 1, 1), pen_width, ThinLinePixelCost(),
                   DashPeriod(pen_width));
  if (shape.path) {
    QPointF last;
    for (int i = 0; i < shape.path->elementCount(); ++i) {
      const QPainterPath::Element e = shape.path->elementAt(i);
      const QPointF p(e.x, e.y);
      if (!e.isMoveTo()) cost.Add(last, p);
      last = p;
    }
  } else {
    for (const QPolygon& figure : shape.figures) {
      for (qsizetype k = 1; k < figure.size(); ++k) cost.Add(figure[k - 1], figure[k]);
    }
  }
  return cost.Total(fill, pen_width >= 0, fill ? budget_.AreaCost(shape.Bounds()) : 0);
}

bool GdiDevice::PayForFigures(std::span<const std::vector<QPoint>> figures, bool closed, bool fill,
                              bool stroke) {
  // Paid for from the logical points, mapped one at a time, before any path is built: a
  // figure of millions of points that can't be paid for costs no memory either.
  if (path_.Recording()) return true;
  const double pen = PenPixels();
  SegmentCost cost(QRectF(output_).adjusted(-1, -1, 1, 1), stroke ? pen : -1, ThinLinePixelCost(),
                   DashPeriod(pen));
  double left = kCoordinateLimit;
  double top = kCoordinateLimit;
  double right = -kCoordinateLimit;
  double bottom = -kCoordinateLimit;
  for (const std::vector<QPoint>& points : figures) {
    if (points.empty()) continue;
    QPointF last = Map(points.front());
    const QPointF first = last;
    for (const QPoint& point : points) {
      const QPointF p = Map(point);
      cost.Add(last, p);
      left = std::min(left, p.x());
      top = std::min(top, p.y());
      right = std::max(right, p.x());
      bottom = std::max(bottom, p.y());
      last = p;
    }
    if (closed) cost.Add(last, first);
  }
  const QRectF bounds(QPointF(left, top), QPointF(right, bottom));
  const double area = fill && left <= right ? budget_.AreaCost(bounds) : 0;
  const double layer =
      left <= right ? LayerCost(bounds.adjusted(-pen, -pen, pen, pen), fill, stroke) : 0;
  return budget_.Pay(cost.Total(fill, stroke, area) + layer);
}

double GdiDevice::DashPeriod(double pen_width) const {
  // The pattern's lengths are in pen widths; a cosmetic pen's width is one pixel.
  const DeviceContext::State& s = dc_.Current();
  if ((s.pen.style & gdi::kPsStyleMask) == gdi::kPsNull || s.rop2 == gdi::kR2Nop) return 0;
  double period = 0;
  for (const double d : gdi_styles::DashPattern(s.pen, pen_width, DeviceScale())) period += d;
  return period * std::max(1.0, gdi_styles::PenIsWide(pen_width) ? std::round(pen_width) : 0.0);
}

double GdiDevice::ThinLinePixelCost() const {
  return work_budget::ThinLinePixel(dc_.Current().rop2, dc_.EffectiveClip());
}

bool GdiDevice::Afford(double work) { return budget_.Pay(work); }

void GdiDevice::AddTo(PlaybackStats& stats) const { budget_.AddTo(stats); }

// --- What the surface is handed ------------------------------------------------------------

DrawState GdiDevice::State() const {
  const DeviceContext::State& s = dc_.Current();
  // The brush origin is a point of the device, mapped by the playback transform alone.
  return DrawState{dc_.EffectiveClip(),
                   s.rop2,
                   s.poly_fill_mode,
                   s.bk_mode,
                   s.bk_colour,
                   s.text_colour,
                   dc_.Playback().map(QPointF(s.brush_org)),
                   DeviceScale()};
}

double GdiDevice::PenPixels() const {
  // A pen's width reaches the device as the distance between the device points of two logical
  // points that far apart, each rounded to a whole pixel as every point is: 8 units at a
  // scale of 1/6 are 1 or 2 pixels depending on where the mapping's origin falls. Width 0 is
  // the cosmetic pen, one pixel whatever the mapping.
  const std::int32_t width = dc_.Current().pen.width;
  if (width == 0) return 0;
  const QPointF a = Map(QPointF(0, 0));
  const QPointF b = Map(QPointF(std::abs(double(width)), 0));
  const double pixels =
      std::hypot(std::round(b.x()) - std::round(a.x()), std::round(b.y()) - std::round(a.y()));
  return std::clamp(std::round(pixels), 1.0, max_pen_width_);
}

void GdiDevice::Draw(DeviceShape shape, bool fill, bool stroke, bool paid) {
  if (path_.Recording()) {
    if (shape.path) {
      path_.AddPath(*shape.path);
    } else {
      path_.AddFigures(shape.figures);
    }
    return;
  }
  const DeviceContext::State& s = dc_.Current();
  const double pen_width = PenPixels();
  if (!paid &&
      !budget_.Pay(ShapeCost(shape, fill, stroke ? pen_width : -1) +
                   LayerCost(shape.Bounds().adjusted(-pen_width, -pen_width, pen_width, pen_width),
                             fill, stroke))) {
    return;
  }
  // A path of straight lines between whole pixels goes on as the figures it holds, drawn by
  // the pixel rules.
  if (shape.path) {
    if (std::optional<PixelFigures> figures = device_geometry::WholePixelFigures(*shape.path)) {
      shape = DeviceShape::OfFigures(std::move(*figures));
    }
  }
  const DrawState state = State();
  if (fill) surface_.FillShape(shape, s.brush, state);
  if (stroke) surface_.StrokeShape(shape, s.pen, pen_width, state);
}

void GdiDevice::Draw(const QPainterPath& path, bool fill, bool stroke, bool paid) {
  Draw(DeviceShape::OfPath(path), fill, stroke, paid);
}

void GdiDevice::StrokeOpen(PixelFigures figures, bool paid) {
  Draw(DeviceShape::OfFigures(std::move(figures)), false, true, paid);
}

void GdiDevice::StrokeOpen(const QPainterPath& path, bool paid) { Draw(path, false, true, paid); }

namespace {
// A figure drawn closed: back to its first point, unless it ends there already.
QPolygon Closed(QPolygon figure) {
  if (figure.back() != figure.front()) figure << figure.front();
  return figure;
}

// A rectangle of pixels as a closed figure, clockwise from its top left corner through the
// pixels' outer edges.
QPolygon RectFigure(const QRect& pixels) {
  const int right = pixels.left() + pixels.width();
  const int bottom = pixels.top() + pixels.height();
  return QPolygon{pixels.topLeft(), QPoint(right, pixels.top()), QPoint(right, bottom),
                  QPoint(pixels.left(), bottom), pixels.topLeft()};
}
}  // namespace

// --- Drawing -------------------------------------------------------------------------------

void GdiDevice::LineTo(QPoint point) {
  const QPoint start = MapRounded(dc_.Current().current);
  if (path_.Recording()) {
    path_.StartAt(start);
    path_.LineTo(MapRounded(point));
  } else {
    // A line that starts and ends on one pixel is that pixel alone.
    QPolygon line{start};
    if (const QPoint end = MapRounded(point); end != start) line << end;
    StrokeOpen(PixelFigures{std::move(line)});
  }
  dc_.SetCurrentPosition(point);
}

void GdiDevice::Polyline(const std::vector<QPoint>& points) {
  if (points.size() < 2 || !PayForFigures({&points, 1}, false, false, true)) return;
  StrokeOpen(PixelFigures{MapPolygon(points)}, true);
}

void GdiDevice::PolylineTo(const std::vector<QPoint>& points) {
  if (points.empty()) return;
  const QPoint current = dc_.Current().current;
  if (path_.Recording()) {
    path_.StartAt(MapRounded(current));
    for (const QPoint& p : points) path_.LineTo(MapRounded(p));
  } else if (PayForFigures({&points, 1}, false, false, true)) {
    std::vector<QPoint> all;
    all.reserve(points.size() + 1);
    all.push_back(current);
    all.insert(all.end(), points.begin(), points.end());
    StrokeOpen(PixelFigures{MapPolygon(all)}, true);
  }
  dc_.SetCurrentPosition(points.back());
}

void GdiDevice::Polygon(const std::vector<QPoint>& points) {
  if (points.size() < 2 || !PayForFigures({&points, 1}, true, true, true)) return;
  Draw(DeviceShape::OfFigures({Closed(MapPolygon(points))}), true, true, true);
}

void GdiDevice::PolyPolygon(const std::vector<std::vector<QPoint>>& polygons) {
  if (!PayForFigures(polygons, true, true, true)) return;
  PixelFigures figures;
  for (const auto& points : polygons) {
    if (points.size() >= 2) figures.push_back(Closed(MapPolygon(points)));
  }
  if (!figures.empty()) {
    Draw(DeviceShape::OfFigures(std::move(figures)), true, true, true);
  }
}

void GdiDevice::PolyPolyline(const std::vector<std::vector<QPoint>>& lines) {
  if (!PayForFigures(lines, false, false, true)) return;
  PixelFigures figures;
  for (const auto& points : lines) {
    if (points.size() >= 2) figures.push_back(MapPolygon(points));
  }
  if (!figures.empty()) StrokeOpen(std::move(figures), true);
}

namespace {
// A record's curves are drawn as the GDI's polyline while that takes no more points than this
// (8 MB); a record that would take more is skipped.
constexpr std::size_t kMostBezierPoints = std::size_t(1) << 20;
// The most points the GDI's flattening gives one curve: eight halvings.
constexpr std::size_t kMostPointsACurve = 257;
}  // namespace

std::optional<std::vector<QPoint>> GdiDevice::FlattenCurves(const std::vector<QPoint>& control) {
  // Each point of the polyline is an element of the path drawn, and a curve a million logical
  // units across can take hundreds however few pixels it covers: they are paid for curve by
  // curve, as they come.
  std::vector<QPoint> flat;
  for (std::size_t i = 0; i + 3 < control.size(); i += 3) {
    const std::vector<QPoint> piece =
        *bezier_points::Flatten(std::span(control).subspan(i, 4), kMostPointsACurve);
    const std::size_t first = flat.empty() ? 0 : 1;  // the joint is the last curve's end
    if (flat.size() + piece.size() > kMostBezierPoints ||
        !budget_.Pay(double(piece.size() - first) * kPerPathElement)) {
      return std::nullopt;
    }
    flat.insert(flat.end(), piece.begin() + std::ptrdiff_t(first), piece.end());
  }
  if (flat.empty() && !control.empty()) flat.push_back(control.front());
  return flat;
}

void GdiDevice::AddCurves(const std::vector<QPoint>& points, bool to_path) {
  // In a path bracket the GDI keeps the curve's points in device pixels and flattens them
  // there; drawn at once, a curve is flattened in logical units and its points then mapped.
  std::vector<QPoint> control;
  control.reserve(points.size());
  for (const QPoint& p : points) control.push_back(to_path ? MapRounded(p) : p);
  const std::optional<std::vector<QPoint>> flat = FlattenCurves(control);
  if (!flat) return;
  if (to_path) {
    path_.MoveTo(flat->front());
    for (std::size_t i = 1; i < flat->size(); ++i) path_.LineTo((*flat)[i]);
    return;
  }
  StrokeOpen(PixelFigures{MapPolygon(*flat)}, true);
}

void GdiDevice::PolyBezier(const std::vector<QPoint>& points) {
  // A curve is flattened within its control polygon, so the polygon's length bounds its cost.
  if (points.size() < 4 || !PayForFigures({&points, 1}, false, false, true)) return;
  AddCurves(points, path_.Recording());
}

void GdiDevice::PolyBezierTo(const std::vector<QPoint>& points) {
  if (points.size() < 3) return;
  if (PayForFigures({&points, 1}, false, false, true)) {
    // The curves start at the current position.
    std::vector<QPoint> all;
    all.reserve(points.size() + 1);
    all.push_back(dc_.Current().current);
    all.insert(all.end(), points.begin(), points.end());
    if (path_.Recording() && path_.Path().elementCount() > 0) {
      // Continuing the figure, whose last point is the curves' start.
      std::vector<QPoint> control;
      control.reserve(all.size());
      for (const QPoint& p : all) control.push_back(MapRounded(p));
      if (const std::optional<std::vector<QPoint>> flat = FlattenCurves(control)) {
        for (std::size_t i = 1; i < flat->size(); ++i) path_.LineTo((*flat)[i]);
      }
    } else {
      AddCurves(all, path_.Recording());
    }
  }
  dc_.SetCurrentPosition(points[points.size() - 1 - (points.size() % 3)]);
}

void GdiDevice::Rectangle(const QRect& box) {
  // A metafile plays in the advanced graphics mode, where a rectangle includes its right and
  // bottom edges ([MS-EMF] 2.1.16 GraphicsMode): it is the closed figure through its four
  // corners, filled and outlined as a polygon is. A one-pixel outline runs through both
  // edges, and without a pen the fill stops a pixel short of them.
  if (AxisAligned(dc_.LogicalToOutput())) {
    const QRect d = FrameRect(box);
    if (d.isEmpty()) return;
    Draw(DeviceShape::OfFigures({RectFigure(d)}), true, true);
    return;
  }
  QPainterPath unit;
  unit.addRect(0, 0, 1, 1);
  Draw(BoxShape(box, unit), true, true);
}

void GdiDevice::RoundRect(const QRect& box, QSize corner) {
  const double w = std::abs(double(box.right()) - box.left());
  const double h = std::abs(double(box.bottom()) - box.top());
  if (w == 0 || h == 0) return;
  QPainterPath unit;
  unit.addRoundedRect(
      QRectF(0, 0, 1, 1), std::min(100.0, 100 * std::abs(double(corner.width())) / w),
      std::min(100.0, 100 * std::abs(double(corner.height())) / h), Qt::RelativeSize);
  Draw(BoxShape(box, unit), true, true);
}

void GdiDevice::Ellipse(const QRect& box) {
  if (!path_.Recording() && AxisAligned(dc_.LogicalToOutput())) {
    // The surface's ellipse rasteriser is symmetric, as the GDI's is, where a flattened path
    // is not: small ellipses (a chart's markers) come out as the GDI draws them.
    const QRect d = FrameRect(box);
    if (d.isEmpty()) return;
    const DeviceContext::State& s = dc_.Current();
    const double pen = PenPixels();
    const QRectF reach = QRectF(d).adjusted(-pen, -pen, pen, pen);
    if (!budget_.Pay(budget_.AreaCost(reach) + LayerCost(reach, true, true) +
                     wide_pen::EllipseWork(d, int(pen)))) {
      return;
    }
    const DrawState state = State();
    const DeviceShape shape = DeviceShape::OfEllipse(d);
    surface_.FillShape(shape, s.brush, state);
    surface_.StrokeShape(shape, s.pen, PenPixels(), state);
    return;
  }
  QPainterPath unit;
  unit.addEllipse(QRectF(0, 0, 1, 1));
  Draw(BoxShape(box, unit), true, true);
}

void GdiDevice::Arc(const QRect& box, QPoint start, QPoint end) {
  StrokeOpen(ArcPath(box, start, end, ArcShape::Open));
}

void GdiDevice::ArcTo(const QRect& box, QPoint start, QPoint end) {
  // [MS-EMF] 2.3.5.3 EMR_ARCTO: a line from the current position to the arc's start, the
  // arc, and the current position moves to its end.
  const QPainterPath arc = ArcPath(box, start, end, ArcShape::Open);
  if (arc.isEmpty()) return;
  const QPoint from = MapRounded(dc_.Current().current);
  if (path_.Recording()) {
    path_.StartAt(from);
    path_.ConnectPath(arc);
  } else {
    QPainterPath path(from);
    path.connectPath(arc);
    StrokeOpen(path);
  }
  const QPointF last = arc.currentPosition();
  const auto inverse = dc_.LogicalToOutput().inverted();
  const QPointF logical = inverse.map(last);
  dc_.SetCurrentPosition(
      QPoint(int(std::lround(Clamp(logical.x()))), int(std::lround(Clamp(logical.y())))));
}

void GdiDevice::Chord(const QRect& box, QPoint start, QPoint end) {
  Draw(ArcPath(box, start, end, ArcShape::Chord), true, true);
}

void GdiDevice::Pie(const QRect& box, QPoint start, QPoint end) {
  Draw(ArcPath(box, start, end, ArcShape::Pie), true, true);
}

void GdiDevice::SetPixel(QPoint point, Colour colour) {
  const QPoint p = MapRounded(point);
  if (!output_.contains(p) || !budget_.Pay(1)) return;
  // The pixel's own colour, whatever the binary raster operation.
  DrawState state = State();
  state.rop2 = gdi::kR2CopyPen;
  LogicalBrush brush;
  brush.colour = colour;
  surface_.FillRect(QRect(p, QSize(1, 1)), gdi::kPatCopy, brush, state);
}

void GdiDevice::ExtFloodFill(QPoint start, Colour colour, int mode) {
  if (path_.Recording() || (mode != gdi::kFloodFillBorder && mode != gdi::kFloodFillSurface)) {
    return;
  }
  const QPoint p = MapRounded(start);
  if (!output_.contains(p)) return;
  // Nothing is filled from a point outside the clip; what is filled is clipped.
  if (const std::optional<QRegion> clip = dc_.EffectiveClip(); clip && !clip->contains(p)) return;
  // The flood may reach every pixel of the output, each looked at a few times. Its spans are
  // held while it runs: at most a million of them, 16 MB, and they are paid for when painted.
  constexpr std::size_t kMaxSpans = std::size_t(1) << 20;
  if (!budget_.Pay(kPerLayerPixel * budget_.AreaCost(QRectF(output_)))) return;
  PaintRegion(surface_.FloodArea(p, colour, mode == gdi::kFloodFillSurface, kMaxSpans),
              RegionPaint::kPaint, 0, QSize(0, 0));
}

void GdiDevice::DrawRegionObject(std::uint32_t region_slot, RegionPaint how,
                                 std::uint32_t brush_slot, QSize frame) {
  if (path_.Recording()) return;
  const DeviceContext::Object* object = dc_.Find(region_slot);
  const auto* region = object ? std::get_if<DeviceContext::Region>(object) : nullptr;
  if (region == nullptr) return;
  PaintRegion(regions::Unite(ObjectPixels(region->rects), budget_), how, brush_slot, frame);
}

void GdiDevice::DrawRegion(const std::vector<QRect>& rects, RegionPaint how,
                           std::uint32_t brush_slot, QSize frame) {
  if (path_.Recording()) return;
  PaintRegion(regions::Unite(DevicePixels(rects), budget_), how, brush_slot, frame);
}

void GdiDevice::PaintRegion(std::optional<QRegion> region, RegionPaint how,
                            std::uint32_t brush_slot, QSize frame) {
  if (!region || region->isEmpty()) return;
  LogicalBrush brush = dc_.Current().brush;
  if (how == RegionPaint::kFill || how == RegionPaint::kFrame) {
    // The brush the record names, stored or stock; the current one stays selected.
    std::optional<LogicalBrush> named = dc_.BrushIn(brush_slot);
    if (!named) return;
    brush = std::move(*named);
  }
  if (how == RegionPaint::kFrame) {
    // The frame's width and height are logical; at least a pixel each, as the GDI draws them.
    const QPointF across = Map(QPoint(frame.width(), 0)) - Map(QPoint(0, 0));
    const QPointF down = Map(QPoint(0, frame.height())) - Map(QPoint(0, 0));
    const long limit = std::max(output_.width(), output_.height()) + 1;
    auto pixels = [limit](QPointF d) {
      return int(std::clamp(std::lround(Clamp(std::hypot(d.x(), d.y()))), 1L, limit));
    };
    region = regions::Frame(*region, pixels(across), pixels(down), budget_);
    if (!region || region->isEmpty()) return;
  }
  DeviceShape shape;
  for (const QRect& r : *region) shape.figures.push_back(RectFigure(r));
  DrawState state = State();
  // The rectangles of a region don't overlap; each is filled once.
  state.poly_fill_mode = gdi::kAlternate;
  double layer = LayerCost(shape.Bounds(), true, false);
  if (how == RegionPaint::kInvert) {
    // DSTINVERT: every pixel of the region inverted, whatever the brush.
    state.rop2 = gdi::kR2Not;
    brush = LogicalBrush{};
    layer = kPerLayerPixel * budget_.AreaCost(shape.Bounds());
  }
  if (!budget_.Pay(ShapeCost(shape, true, -1) + layer)) return;
  surface_.FillShape(shape, brush, state);
}

// --- Paths ---------------------------------------------------------------------------------

void GdiDevice::BeginPath() { path_.Begin(MapRounded(dc_.Current().current)); }
void GdiDevice::EndPath() { path_.End(); }
void GdiDevice::CloseFigure() { path_.CloseFigure(); }
void GdiDevice::AbortPath() { path_.Abort(); }

void GdiDevice::FillPath() {
  if (!path_.Recording()) Draw(path_.Take(), true, false);
}

void GdiDevice::StrokePath() {
  if (!path_.Recording()) Draw(path_.Take(), false, true);
}

void GdiDevice::StrokeAndFillPath() {
  if (!path_.Recording()) Draw(path_.Take(), true, true);
}

void GdiDevice::SelectClipPath(int mode) {
  if (path_.Recording()) return;
  const QPainterPath path = path_.Take();
  if (!budget_.Pay(ShapeCost(DeviceShape::OfPath(path), true, -1))) return;
  // The figures together under the fill mode, their points on whole pixels as a path's are,
  // filled by the row rule as any polygon.
  std::vector<QPolygon> figures;
  for (const QPolygonF& figure : path.toSubpathPolygons()) {
    if (figure.size() >= 3) figures.push_back(figure.toPolygon());
  }
  CombineClip(polygon_pixels::Region(figures, dc_.Current().poly_fill_mode == gdi::kWinding,
                                     output_.adjusted(-1, -1, 1, 1)),
              mode);
}

// --- Clipping ------------------------------------------------------------------------------

std::vector<QRect> GdiDevice::DevicePixels(const std::vector<QRect>& rects) const {
  std::vector<QRect> all;
  all.reserve(rects.size());
  const QTransform& playback = dc_.Playback();
  for (const QRect& r : rects) {
    // Region rectangles leave out their right and bottom edges.
    const QRectF d =
        playback.mapRect(QRectF(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom())));
    const QRect pixels(
        QPoint(int(std::lround(Clamp(d.left()))), int(std::lround(Clamp(d.top())))),
        QPoint(int(std::lround(Clamp(d.right()))) - 1, int(std::lround(Clamp(d.bottom()))) - 1));
    if (!pixels.isEmpty()) all.push_back(pixels);
  }
  return all;
}

std::vector<QRect> GdiDevice::ObjectPixels(const std::vector<QRect>& rects) const {
  std::vector<QRect> pixels;
  pixels.reserve(rects.size());
  for (const QRect& r : rects) {
    const QRect d = DeviceRect(r);
    if (!d.isEmpty()) pixels.push_back(d);
  }
  return pixels;
}

void GdiDevice::CombineClip(const QRegion& region, int mode) {
  const std::optional<QRegion>& clip = dc_.Current().clip;
  const QRegion current = clip ? *clip : QRegion(output_);
  // Combining walks the bands of both regions.
  if (!budget_.Pay(kPerRegionRect * double(current.rectCount() + region.rectCount()))) return;
  switch (mode) {
    case gdi::kRgnAnd:
      dc_.SetClip(current.intersected(region));
      break;
    case gdi::kRgnOr:
      dc_.SetClip(current.united(region));
      break;
    case gdi::kRgnXor:
      dc_.SetClip(current.xored(region));
      break;
    case gdi::kRgnDiff:
      dc_.SetClip(current.subtracted(region));
      break;
    case gdi::kRgnCopy:
      dc_.SetClip(region);
      break;
    default:
      break;
  }
}

void GdiDevice::IntersectClipRect(const QRect& box) {
  CombineClip(QRegion(DeviceRect(box)), gdi::kRgnAnd);
}

void GdiDevice::ExcludeClipRect(const QRect& box) {
  CombineClip(QRegion(DeviceRect(box)), gdi::kRgnDiff);
}

void GdiDevice::SelectClipRegion(const std::vector<QRect>& rects, int mode) {
  if (rects.empty() && mode == gdi::kRgnCopy) {
    dc_.SetClip(std::nullopt);
    return;
  }
  if (const std::optional<QRegion> region = regions::Unite(DevicePixels(rects), budget_)) {
    CombineClip(*region, mode);
  }
}

void GdiDevice::SelectClipRegionObject(std::uint32_t slot) {
  const DeviceContext::Object* object = dc_.Find(slot);
  const auto* region = object ? std::get_if<DeviceContext::Region>(object) : nullptr;
  if (region == nullptr) {
    dc_.SetClip(std::nullopt);
    return;
  }
  if (const std::optional<QRegion> united = regions::Unite(ObjectPixels(region->rects), budget_)) {
    CombineClip(*united, gdi::kRgnCopy);
  }
}

void GdiDevice::OffsetClipRegion(QPoint delta) {
  const std::optional<QRegion>& clip = dc_.Current().clip;
  if (!clip) return;
  const QPointF d = Map(delta) - Map(QPoint(0, 0));
  // A clip moved far beyond the output clips everything; stopping there keeps the region's
  // coordinates within int however many offsets follow.
  const QRect moved =
      clip->boundingRect().translated(int(std::lround(d.x())), int(std::lround(d.y())));
  if (std::abs(moved.left()) > kCoordinateLimit || std::abs(moved.top()) > kCoordinateLimit) {
    dc_.SetClip(QRegion());
    return;
  }
  dc_.SetClip(clip->translated(int(std::lround(d.x())), int(std::lround(d.y()))));
}

void GdiDevice::SetMetaRegion() { dc_.SetMetaRegion(); }

// --- Text ----------------------------------------------------------------------------------

void GdiDevice::TextOut(const TextRun& text) {
  const DeviceContext::State& s = dc_.Current();
  const QTransform& t = dc_.LogicalToOutput();
  const bool update_cp = (s.text_align & gdi::kTaUpdateCp) != 0;
  const QPointF reference = Map(update_cp ? s.current : text.reference);
  const double max_em = 4.0 * std::max(output_.width(), output_.height()) + 64;
  // Each glyph is rasterised at its size wherever it lands, so the text costs its glyphs'
  // areas, not the part of it that shows. Paid for before it is laid out: a file of a million
  // texts too dear to draw buys no layout either.
  const int em = text_layout_.EmOn(s.font, t, max_em);
  if (!budget_.Pay(double(text.text.size()) * (kPerGlyph + double(em) * em))) return;
  const bool has_rect = (text.options & (gdi::kEtoOpaque | gdi::kEtoClipped)) != 0;
  TextPlacement placement =
      text_layout_.Lay(text, s.font, s.text_align, s.text_char_extra, s.bk_mode == gdi::kOpaque,
                       reference, t, max_em, has_rect ? DeviceRect(text.rect) : QRect());
  placement.text_colour = s.text_colour;
  placement.bk_colour = s.bk_colour;
  if (path_.Recording()) {
    // In a path bracket the glyphs' outlines join the path, and nothing is drawn; their
    // elements are paid for when the path is.
    path_.AddPath(text_layout::GlyphOutlines(placement));
  } else {
    surface_.DrawText(placement, State());
  }

  const double scale_x = std::hypot(t.m11(), t.m12());
  if (update_cp && scale_x > 0) {
    // The current position moves along the baseline by the text's width.
    const int along = int(std::lround(Clamp(placement.advance / scale_x * (t.m11() < 0 ? -1 : 1))));
    dc_.SetCurrentPosition(QPoint(SaturatingAdd(s.current.x(), along), s.current.y()));
  }
}

// --- Bitmaps -------------------------------------------------------------------------------

void GdiDevice::DrawBitmap(const BitmapBlit& bitmap) {
  if (!bitmap.image || bitmap.image->isNull() || bitmap.source.width() == 0 ||
      bitmap.source.height() == 0 || bitmap.dest.width() == 0 || bitmap.dest.height() == 0) {
    return;
  }
  if (path_.Recording()) return;
  const std::optional<BlitPlacement> placement = PlaceBlit(bitmap, dc_.LogicalToOutput(), output_);
  if (!placement) return;
  const QRect& src = bitmap.source;
  const QTransform& source_to_output = placement->source_to_output;
  const QRegion& dest_clip = placement->dest_clip;
  const QRect part = src.normalized().intersected(bitmap.image->rect());
  if (part.isEmpty()) return;
  auto transfer = [&](const QRegion& clip, std::uint32_t rop) {
    if (clip.isEmpty() || !budget_.Pay(budget_.AreaCost(clip.boundingRect()) +
                                       double(bitmap.image->width()) * bitmap.image->height())) {
      return;
    }
    surface_.Blit(DeviceBlit{bitmap.image, part, source_to_output, clip, rop, dc_.Current().brush,
                             bitmap.transparent, bitmap.constant_alpha, bitmap.source_alpha},
                  State());
  };
  if (!bitmap.mask) {
    transfer(dest_clip, bitmap.rop);
    return;
  }
  // A mask splits the transfer in two: the foreground operation where its bits are 1, the
  // background one where they are 0; an operation that keeps the destination is left out.
  const std::optional<QRegion> ones =
      regions::MaskOnes(*bitmap.mask, bitmap.mask_origin, src, budget_);
  if (!ones) return;
  std::optional<QRegion> mapped_ones;
  if (source_to_output.type() <= QTransform::TxScale) {
    mapped_ones = source_to_output.map(*ones);
  } else {
    // Turned or sheared, each rectangle becomes a polygon; cut to the output first, since a
    // region is not made of a polygon more than 100,000 rows tall.
    std::vector<QRect> pieces;
    for (const QRect& r : *ones) {
      const QRegion piece = OnOutput(source_to_output.map(QPolygonF(QRectF(r))), output_);
      pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    mapped_ones = regions::Unite(pieces, budget_);
  }
  if (!mapped_ones) return;
  const QRegion foreground = dest_clip.intersected(*mapped_ones);
  if (!budget_.Pay(kPerRegionRect * double(dest_clip.rectCount() + foreground.rectCount()))) return;
  // DSTCOPY: the destination kept.
  constexpr std::uint8_t kKeepDestination = gdi::Rop3Index(gdi::kDstCopy);
  auto rop3 = [](std::uint8_t index) {
    return index == gdi::Rop3Index(gdi::kSrcCopy) ? gdi::kSrcCopy : std::uint32_t(index) << 16;
  };
  const std::uint8_t fore = gdi::Rop3Index(bitmap.rop);
  const std::uint8_t back = std::uint8_t(bitmap.rop >> 24);
  if (fore != kKeepDestination) transfer(foreground, rop3(fore));
  if (back != kKeepDestination) transfer(dest_clip.subtracted(foreground), rop3(back));
}

void GdiDevice::PatBlt(const QRect& dest, std::uint32_t rop) {
  if (path_.Recording() || dest.width() == 0 || dest.height() == 0) return;
  const QPoint a = MapRounded(dest.topLeft());
  const QPoint b = MapRounded(QPoint(dest.left() + dest.width(), dest.top() + dest.height()));
  const QRect pixels(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
  if (pixels.isEmpty() || !budget_.Pay(budget_.AreaCost(pixels))) return;
  surface_.FillRect(pixels, rop, dc_.Current().brush, State());
}

// --- Gradients -----------------------------------------------------------------------------

void GdiDevice::GradientFill(const std::vector<GradientVertex>& vertices,
                             const std::vector<GradientShape>& shapes, std::uint32_t mode) {
  if (path_.Recording() || vertices.empty() || shapes.empty()) return;
  // Each shape is shaded pixel by pixel over its corners' bounds.
  const std::size_t corners = mode == gdi::kGradientFillTriangle ? 3 : 2;
  double cost = 0;
  for (const GradientShape& shape : shapes) {
    QRectF bounds;
    for (std::size_t k = 0; k < corners; ++k) {
      if (shape[k] < vertices.size()) {
        bounds |= QRectF(Map(vertices[shape[k]].point), QSizeF(1, 1));
      }
    }
    cost += kPerPathElement + budget_.AreaCost(bounds);
  }
  if (!budget_.Pay(cost)) return;
  surface_.FillGradient(DeviceGradient{vertices, shapes, mode, dc_.LogicalToOutput()}, State());
}
