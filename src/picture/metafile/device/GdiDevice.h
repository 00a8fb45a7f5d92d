#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "picture/PlaybackStats.h"
#include "picture/metafile/device/DeviceContext.h"
#include "picture/metafile/device/PathBracket.h"
#include "picture/metafile/device/WorkBudget.h"
#include "picture/metafile/gdi/GdiSurface.h"
#include "picture/metafile/gdi/MetafileOutput.h"
#include "picture/metafile/text/TextLayout.h"

// The Windows GDI's device context as a metafile drives it: the state and its stack, the
// object table and stock objects, the mapping from logical units to output pixels, clip and
// meta regions, the path bracket, and the work budget. It validates the file's values as
// it takes them and turns each drawing call into output-pixel geometry for its surface, the
// way the GDI rasterises: every shape's corners rounded to whole device pixels, a rectangle
// or an ellipse leaving out its right and bottom edges, a line leaving out its last point.
//
// Drawing is paid for from a budget of work that grows with the output's area, up to a
// ceiling, so that a file of millions of huge shapes ends in bounded time: an operation whose
// cost would overrun what is left is skipped before any of it is done (WorkBudget).
class GdiDevice final : public MetafileOutput {
 public:
  // `surface` draws what the device makes of the calls. `output`: the output's pixel
  // rectangle; `device_pixels_per_mm` and `playback` as DeviceContext takes them.
  GdiDevice(GdiSurface& surface, QRect output, QSizeF device_pixels_per_mm,
            const QTransform& playback);

  const DeviceContext& Dc() const { return dc_; }
  // Adds what this output skipped and spent to `stats`.
  void AddTo(PlaybackStats& stats) const;

  void SetMapMode(int mode) override;
  void SetWindowOrg(QPoint origin) override;
  void SetWindowExt(QSize extent) override;
  void SetViewportOrg(QPoint origin) override;
  void SetViewportExt(QSize extent) override;
  void OffsetWindowOrg(QPoint delta) override;
  void OffsetViewportOrg(QPoint delta) override;
  void ScaleWindowExt(int x_num, int x_denom, int y_num, int y_denom) override;
  void ScaleViewportExt(int x_num, int x_denom, int y_num, int y_denom) override;
  void ModifyWorldTransform(const QTransform& transform, int mode) override;

  void SaveDc() override;
  void RestoreDc(int which) override;
  void SetBkMode(int mode) override;
  void SetBkColour(Colour colour) override;
  void SetTextColour(Colour colour) override;
  void SetTextAlign(std::uint32_t align) override;
  void SetTextCharExtra(int extra) override;
  void SetPolyFillMode(int mode) override;
  void SetRop2(int rop) override;
  void SetArcDirection(int direction) override;
  void SetBrushOrg(QPoint origin) override;
  void MoveTo(QPoint point) override;

  void CreatePen(std::uint32_t slot, const LogicalPen& pen) override;
  void CreateBrush(std::uint32_t slot, const LogicalBrush& brush) override;
  void CreateFont(std::uint32_t slot, const LogicalFont& font) override;
  void CreatePalette(std::uint32_t slot) override;
  void CreateRegion(std::uint32_t slot, const std::vector<QRect>& rects) override;
  void SelectObject(std::uint32_t slot) override;
  void DeleteObject(std::uint32_t slot) override;

  void LineTo(QPoint point) override;
  void Polyline(const std::vector<QPoint>& points) override;
  void PolylineTo(const std::vector<QPoint>& points) override;
  void Polygon(const std::vector<QPoint>& points) override;
  void PolyPolygon(const std::vector<std::vector<QPoint>>& polygons) override;
  void PolyPolyline(const std::vector<std::vector<QPoint>>& lines) override;
  void PolyBezier(const std::vector<QPoint>& points) override;
  void PolyBezierTo(const std::vector<QPoint>& points) override;
  void Rectangle(const QRect& box) override;
  void RoundRect(const QRect& box, QSize corner) override;
  void Ellipse(const QRect& box) override;
  void Arc(const QRect& box, QPoint start, QPoint end) override;
  void ArcTo(const QRect& box, QPoint start, QPoint end) override;
  void Chord(const QRect& box, QPoint start, QPoint end) override;
  void Pie(const QRect& box, QPoint start, QPoint end) override;
  void SetPixel(QPoint point, Colour colour) override;
  void ExtFloodFill(QPoint start, Colour colour, int mode) override;
  void DrawRegionObject(std::uint32_t region_slot, RegionPaint how, std::uint32_t brush_slot,
                        QSize frame) override;
  void DrawRegion(const std::vector<QRect>& rects, RegionPaint how, std::uint32_t brush_slot,
                  QSize frame) override;

  void BeginPath() override;
  void EndPath() override;
  void CloseFigure() override;
  void AbortPath() override;
  void FillPath() override;
  void StrokePath() override;
  void StrokeAndFillPath() override;
  void SelectClipPath(int mode) override;

  void IntersectClipRect(const QRect& box) override;
  void ExcludeClipRect(const QRect& box) override;
  void SelectClipRegion(const std::vector<QRect>& rects, int mode) override;
  void SelectClipRegionObject(std::uint32_t slot) override;
  void OffsetClipRegion(QPoint delta) override;
  void SetMetaRegion() override;

  void TextOut(const TextRun& text) override;
  void DrawBitmap(const BitmapBlit& bitmap) override;
  void PatBlt(const QRect& dest, std::uint32_t rop) override;
  void GradientFill(const std::vector<GradientVertex>& vertices,
                    const std::vector<GradientShape>& shapes, std::uint32_t mode) override;
  bool Afford(double work) override;

 private:
  enum class ArcShape { Open, Chord, Pie };

  QPointF Map(QPointF logical) const;
  // Where the GDI puts a point: on a whole device pixel, in a path bracket and for a curve's
  // control points too.
  QPoint MapRounded(QPoint logical) const;
  QPolygon MapPolygon(const std::vector<QPoint>& points) const;
  // The output pixels a logical box covers, right and bottom edges left out.
  QRect DeviceRect(const QRect& box) const;
  // The pixels a figure inscribed in `box` takes, shrunk for an inside-frame pen.
  QRect FrameRect(const QRect& box) const;
  // A closed shape inscribed in `box`, in output pixels.
  QPainterPath BoxShape(const QRect& box, const QPainterPath& unit_shape) const;
  QPainterPath ArcPath(const QRect& box, QPoint start, QPoint end, ArcShape shape) const;
  double DeviceScale() const;

  // Draws a shape in output pixels with the current pen and/or brush, or adds it to the path
  // being recorded. `paid`: its cost was paid for already.
  void Draw(DeviceShape shape, bool fill, bool stroke, bool paid = false);
  void Draw(const QPainterPath& path, bool fill, bool stroke, bool paid = false);
  void StrokeOpen(PixelFigures figures, bool paid = false);
  void StrokeOpen(const QPainterPath& path, bool paid = false);
  // The GDI's polyline through `control` (a start and three points a curve), its points paid
  // for; none when the budget or the point limit runs out first.
  std::optional<std::vector<QPoint>> FlattenCurves(const std::vector<QPoint>& control);
  // Curves through `points`, by the GDI's flattening: added to the path bracket's path, or
  // drawn.
  void AddCurves(const std::vector<QPoint>& points, bool to_path);
  // The state the surface draws with, and the pen's width on the output in whole pixels (0:
  // the cosmetic pen).
  DrawState State() const;
  double PenPixels() const;
  void CombineClip(const QRegion& region, int mode);
  // Paints `region` (output pixels) as DrawRegion's `how` asks.
  void PaintRegion(std::optional<QRegion> region, RegionPaint how, std::uint32_t brush_slot,
                   QSize frame);
  // The output pixels of a region object's logical rectangles.
  std::vector<QRect> ObjectPixels(const std::vector<QRect>& rects) const;
  // The output pixels of rectangles in the reference device's units, right and bottom edges
  // left out.
  std::vector<QRect> DevicePixels(const std::vector<QRect>& rects) const;
  // The length in output pixels of the current pen's dash pattern, `pen_width` wide; 0 for a
  // solid pen.
  double DashPeriod(double pen_width) const;
  // What a pixel of a one-pixel line costs the surface under the current clip and raster
  // operation.
  double ThinLinePixelCost() const;
  // What a binary raster operation other than R2_COPYPEN adds to a fill and/or stroke over
  // `bounds` (output pixels, the pen's reach included).
  double LayerCost(const QRectF& bounds, bool fill, bool stroke) const;
  // A shape filled and/or stroked by a pen `pen_width` pixels wide (negative: not stroked).
  double ShapeCost(const DeviceShape& shape, bool fill, double pen_width) const;
  // Pays for figures of logical points drawn with the current pen and brush; true when paid
  // (or when they go into a path bracket, which is paid for when it is drawn).
  bool PayForFigures(std::span<const std::vector<QPoint>> figures, bool closed, bool fill,
                     bool stroke);

  GdiSurface& surface_;
  QRect output_;
  DeviceContext dc_;
  PathBracket path_;
  TextLayout text_layout_;
  WorkBudget budget_;
  double max_pen_width_;
};
