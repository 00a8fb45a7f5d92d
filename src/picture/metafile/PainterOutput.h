#pragma once

#include <QImage>
#include <QPainter>
#include <cstdint>

#include "picture/metafile/DeviceContext.h"
#include "picture/metafile/MetafileOutput.h"

// Draws the decoded records onto an image with QPainter, the way the Windows GDI draws them:
// without antialiasing, every shape's corners rounded to whole device pixels, a rectangle or
// an ellipse leaving out its right and bottom edges, a line leaving out its last point.
//
// Drawing is paid for from a budget of pixel work that grows with the output's area, so that
// a file of millions of huge shapes ends in bounded time: once the budget is spent the
// remaining drawing records are skipped.
class PainterOutput final : public MetafileOutput {
 public:
  // `target`: an RGB32 image already cleared to the background. `devicePixelsPerMm` and
  // `playback` as DeviceContext takes them.
  PainterOutput(QImage& target, QSizeF devicePixelsPerMm, const QTransform& playback);
  ~PainterOutput() override;

  DeviceContext& Dc() { return dc_; }
  bool BudgetSpent() const { return budget_ <= 0; }

  void SetMapMode(int mode) override;
  void SetWindowOrg(QPoint origin) override;
  void SetWindowExt(QSize extent) override;
  void SetViewportOrg(QPoint origin) override;
  void SetViewportExt(QSize extent) override;
  void OffsetWindowOrg(QPoint delta) override;
  void OffsetViewportOrg(QPoint delta) override;
  void ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) override;
  void ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) override;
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

  void CreatePen(std::uint32_t slot, const PenSpec& pen) override;
  void CreateBrush(std::uint32_t slot, const BrushSpec& brush) override;
  void CreateFont(std::uint32_t slot, const FontSpec& font) override;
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
  void FillRegion(std::uint32_t regionSlot, std::uint32_t brushSlot) override;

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

  void TextOut(const TextSpec& text) override;
  void DrawBitmap(const BitmapSpec& bitmap) override;
  void PatBlt(const QRect& dest, std::uint32_t rop) override;
  void GradientFill(const std::vector<gradients::Vertex>& vertices,
                    const std::vector<gradients::Shape>& shapes, std::uint32_t mode) override;

 private:
  enum class ArcShape { Open, Chord, Pie };

  QPointF Map(QPointF logical) const;
  QPoint MapRounded(QPoint logical) const;
  QPolygon MapPolygon(const std::vector<QPoint>& points) const;
  // The output pixels a logical box covers, right and bottom edges left out.
  QRect DeviceRect(const QRect& box) const;
  // A closed shape inscribed in `box`, in output pixels.
  QPainterPath BoxShape(const QRect& box, const QPainterPath& unitShape) const;
  QPainterPath ArcPath(const QRect& box, QPoint start, QPoint end, ArcShape shape) const;
  double DeviceScale() const;

  // Draws a path in output pixels with the current pen and/or brush, or adds it to the path
  // being recorded.
  void Draw(const QPainterPath& path, bool fill, bool stroke);
  void StrokeOpen(const QPainterPath& path);
  bool ApplyPen();
  bool ApplyBrush(const BrushSpec& brush);
  void ApplyClip();
  void ApplyRop2();
  void CombineClip(const QRegion& region, int mode);
  bool Charge(const QRectF& bounds, double extra = 0);

  QImage& target_;
  QPainter painter_;
  DeviceContext dc_;
  double budget_;
  double maxPenWidth_;
};
