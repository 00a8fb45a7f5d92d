#pragma once

#include <string>
#include <vector>

#include "picture/metafile/gdi/MetafileOutput.h"

// Writes each decoded call as one line of text ("Rectangle 0 0 10 10"), so that a test sees
// exactly what a reader made of a file, before any device context interprets it.
class RecordingOutput final : public MetafileOutput {
 public:
  const std::vector<std::string>& Calls() const { return calls_; }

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
  void ExtFloodFill(QPoint start, Colour colour, int mode) override;
  void SetPixel(QPoint point, Colour colour) override;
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

 private:
  void Add(std::string line) { calls_.push_back(std::move(line)); }
  std::vector<std::string> calls_;
};
