#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <cstdint>
#include <vector>

#include "picture/metafile/gdi/GdiTypes.h"

// What the metafile readers decode records into: one call per GDI operation, in the logical
// coordinates and with the values the file gives. Both formats meet here, so the device
// context that interprets these calls is written once.
// Every call does nothing unless an output overrides it, so an output that needs only some of
// them (the bounds of a drawing, say) stays short.
class MetafileOutput {
 public:
  virtual ~MetafileOutput() = default;

  // Mapping.
  virtual void SetMapMode(int /*mode*/) {}
  virtual void SetWindowOrg(QPoint /*origin*/) {}
  virtual void SetWindowExt(QSize /*extent*/) {}
  virtual void SetViewportOrg(QPoint /*origin*/) {}
  virtual void SetViewportExt(QSize /*extent*/) {}
  virtual void OffsetWindowOrg(QPoint /*delta*/) {}
  virtual void OffsetViewportOrg(QPoint /*delta*/) {}
  virtual void ScaleWindowExt(int /*xNum*/, int /*xDenom*/, int /*yNum*/, int /*yDenom*/) {}
  virtual void ScaleViewportExt(int /*xNum*/, int /*xDenom*/, int /*yNum*/, int /*yDenom*/) {}
  virtual void ModifyWorldTransform(const QTransform& /*transform*/, int /*mode*/) {}

  // State.
  virtual void SaveDc() {}
  virtual void RestoreDc(int /*which*/) {}
  virtual void SetBkMode(int /*mode*/) {}
  virtual void SetBkColour(Colour /*colour*/) {}
  virtual void SetTextColour(Colour /*colour*/) {}
  virtual void SetTextAlign(std::uint32_t /*align*/) {}
  virtual void SetTextCharExtra(int /*extra*/) {}
  virtual void SetPolyFillMode(int /*mode*/) {}
  virtual void SetRop2(int /*rop*/) {}
  virtual void SetArcDirection(int /*direction*/) {}
  // The origin of brush patterns, in device units ([MS-EMF] 2.3.11.12 EMR_SETBRUSHORGEX).
  virtual void SetBrushOrg(QPoint /*origin*/) {}
  virtual void MoveTo(QPoint /*point*/) {}

  // Objects: created into a slot of the object table, selected and deleted by slot; an EMF's
  // stock objects are selected by gdi::kStockFlag | index.
  virtual void CreatePen(std::uint32_t /*slot*/, const LogicalPen& /*pen*/) {}
  virtual void CreateBrush(std::uint32_t /*slot*/, const LogicalBrush& /*brush*/) {}
  virtual void CreateFont(std::uint32_t /*slot*/, const LogicalFont& /*font*/) {}
  virtual void CreatePalette(std::uint32_t /*slot*/) {}
  virtual void CreateRegion(std::uint32_t /*slot*/, const std::vector<QRect>& /*rects*/) {}
  virtual void SelectObject(std::uint32_t /*slot*/) {}
  virtual void DeleteObject(std::uint32_t /*slot*/) {}

  // Drawing.
  virtual void LineTo(QPoint /*point*/) {}
  virtual void Polyline(const std::vector<QPoint>& /*points*/) {}
  virtual void PolylineTo(const std::vector<QPoint>& /*points*/) {}
  virtual void Polygon(const std::vector<QPoint>& /*points*/) {}
  virtual void PolyPolygon(const std::vector<std::vector<QPoint>>& /*polygons*/) {}
  virtual void PolyPolyline(const std::vector<std::vector<QPoint>>& /*lines*/) {}
  virtual void PolyBezier(const std::vector<QPoint>& /*points*/) {}
  virtual void PolyBezierTo(const std::vector<QPoint>& /*points*/) {}
  virtual void Rectangle(const QRect& box) = 0;  // box: left, top to right, bottom as given
  virtual void RoundRect(const QRect& /*box*/, QSize /*corner*/) {}
  virtual void Ellipse(const QRect& /*box*/) {}
  virtual void Arc(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void ArcTo(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void Chord(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void Pie(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void SetPixel(QPoint /*point*/, Colour /*colour*/) {}
  // Fills with the current brush the pixels joined to `start` that are not of `colour`
  // (kFloodFillBorder) or that are of it (kFloodFillSurface).
  virtual void ExtFloodFill(QPoint /*start*/, Colour /*colour*/, int /*mode*/) {}
  // The region object in `region_slot` (logical units), painted as DrawRegion paints.
  virtual void DrawRegionObject(std::uint32_t /*region_slot*/, RegionPaint /*how*/,
                                std::uint32_t /*brush_slot*/, QSize /*frame*/) {}
  // A region given as rectangles in device units (an EMF's reference device, as for
  // SelectClipRegion): filled with the brush in `brush_slot` (kFill), framed with it `frame`
  // logical units wide and high (kFrame), inverted (kInvert) or filled with the current brush
  // (kPaint).
  virtual void DrawRegion(const std::vector<QRect>& /*rects*/, RegionPaint /*how*/,
                          std::uint32_t /*brush_slot*/, QSize /*frame*/) {}

  // Paths.
  virtual void BeginPath() {}
  virtual void EndPath() {}
  virtual void CloseFigure() {}
  virtual void AbortPath() {}
  virtual void FillPath() {}
  virtual void StrokePath() {}
  virtual void StrokeAndFillPath() {}
  virtual void SelectClipPath(int /*mode*/) {}

  // Clipping. Regions of SelectClipRegion are in device units (an EMF's reference device);
  // an empty list with kRgnCopy restores the default clip.
  virtual void IntersectClipRect(const QRect& /*box*/) {}
  virtual void ExcludeClipRect(const QRect& /*box*/) {}
  virtual void SelectClipRegion(const std::vector<QRect>& /*rects*/, int /*mode*/) {}
  virtual void SelectClipRegionObject(std::uint32_t /*slot*/) {}
  virtual void OffsetClipRegion(QPoint /*delta*/) {}
  virtual void SetMetaRegion() {}

  // Text and bitmaps.
  virtual void TextOut(const TextRun& /*text*/) {}
  virtual void DrawBitmap(const BitmapBlit& /*bitmap*/) {}
  virtual void PatBlt(const QRect& /*dest*/, std::uint32_t /*rop*/) {}
  virtual void GradientFill(const std::vector<GradientVertex>& /*vertices*/,
                            const std::vector<GradientShape>& /*shapes*/, std::uint32_t /*mode*/) {}

  // Work a reader is about to do for a record before it can make its call: decoding the
  // bitmap of `work` pixels inside it. False when that can't be paid for; the reader then
  // skips the record.
  virtual bool Afford(double /*work*/) { return true; }
};
