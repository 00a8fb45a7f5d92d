#pragma once

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QPolygon>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "picture/metafile/gdi/GdiTypes.h"

// What the device hands whatever draws (the painter, the bounds of a drawing, a test's
// recording): finished output-pixel geometry and the state to draw it with. Surfaces include
// this, never the device.

// Text laid out on the output: where each glyph goes, in the text's own frame (x along the
// baseline from the reference point, y down), which is turned by `angle` about `origin`.
struct TextPlacement {
  QPointF origin;    // the reference point, on a whole output pixel
  double angle = 0;  // degrees, clockwise on the output
  QFont font;
  QString text;  // as the face takes it (font_choice::TextForFace), or glyph indices
  // ETO_GLYPH_INDEX: each UTF-16 unit of `text` is a glyph of the face, one per entry of
  // `glyphs` (glyph_text).
  bool glyph_indices = false;
  // Glyphs one by one at the file's advances; when empty, `text` goes whole at `whole_at`.
  struct Glyph {
    QPointF at;
    QString chars;  // one character, or a surrogate pair
  };
  std::vector<Glyph> glyphs;
  QPointF whole_at;
  std::optional<QRectF> cell;   // the background behind the glyphs (OPAQUE mode)
  std::optional<QRect> opaque;  // the ETO_OPAQUE rectangle, output pixels
  std::optional<QRect> clip;    // the ETO_CLIPPED rectangle, output pixels
  Colour text_colour = 0;
  Colour bk_colour = 0;
  double advance = 0;  // the text's width along its baseline, output pixels
  int em = 0;          // the font's em, output pixels
};

// The state a surface draws with, besides the geometry it is given.
struct DrawState {
  std::optional<QRegion> clip;  // output pixels; none: the whole output
  int rop2 = gdi::kR2CopyPen;
  int poly_fill_mode = gdi::kAlternate;
  int bk_mode = gdi::kOpaque;
  Colour bk_colour = 0xFFFFFF;
  // The text colour, which the solid text-coloured hatches and a monochrome pattern's 0 bits
  // take.
  Colour text_colour = 0;
  // Where hatches and patterns start, in output pixels.
  QPointF brush_origin;
  // Output pixels per logical unit: a geometric pen's PS_USERSTYLE lengths are logical.
  double pixels_per_unit = 1;
};

// Figures of straight lines between whole output pixels, each the polygon of its points in
// order, as the device made them: a figure drawn closed ends on the point it began at, and a
// point may repeat the one before it.
using PixelFigures = std::vector<QPolygon>;

// A shape in output pixels: figures of straight lines between whole pixels, which the surface
// fills and strokes by the GDI's pixel rules; a path, where the shape curves or has corners
// between pixels; or an axis-aligned ellipse whose outline's outermost pixels are the columns
// and rows of `ellipse` (the pixels it covers), which the surface draws with its own ellipse
// rasteriser, symmetric as the GDI's is where a flattened path is not (a chart's small
// markers).
struct DeviceShape {
  PixelFigures figures;
  std::optional<QPainterPath> path;  // in place of the figures
  std::optional<QRect> ellipse;      // in place of both

  static DeviceShape OfFigures(PixelFigures figures) { return {std::move(figures), {}, {}}; }
  static DeviceShape OfPath(QPainterPath path) { return {{}, std::move(path), {}}; }
  static DeviceShape OfEllipse(const QRect& pixels) { return {{}, {}, pixels}; }

  // The rectangle spanned by the shape's points (a path's control points), or the ellipse's
  // pixels.
  QRectF Bounds() const;
};

// A bitmap on the output: `part` of `image` through `source_to_output`, clipped to
// `dest_clip` (and to the state's clip).
struct DeviceBlit {
  std::shared_ptr<const QImage> image;
  QRect part;
  QTransform source_to_output;
  QRegion dest_clip;
  std::uint32_t rop = gdi::kSrcCopy;
  LogicalBrush brush;  // the pattern of a ternary raster operation
  // TransparentBlt and AlphaBlend (BitmapBlit's fields of the same names).
  std::optional<Colour> transparent;
  std::optional<std::uint8_t> constant_alpha;
  bool source_alpha = false;
};

// EMR_GRADIENTFILL's shapes: logical vertices, and the mapping that takes them to the output.
struct DeviceGradient {
  std::vector<GradientVertex> vertices;
  std::vector<GradientShape> shapes;
  std::uint32_t mode = gdi::kGradientFillRectH;
  QTransform to_output;
};

// What the device asks of whatever draws: finished output-pixel geometry and the state to draw
// it with. A new drawing operation of the device needs at most one new hook here.
class GdiSurface {
 public:
  virtual ~GdiSurface() = default;
  // Fills `shape` with `brush` under the state's binary raster operation and fill mode.
  virtual void FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                         const DrawState& state) = 0;
  // Strokes `shape` with `pen`, `width` output pixels wide.
  virtual void StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                           const DrawState& state) = 0;
  virtual void DrawText(const TextPlacement& text, const DrawState& state) = 0;
  virtual void Blit(const DeviceBlit& blit, const DrawState& state) = 0;
  // Fills `pixels` with `brush` under the ternary raster operation `rop` (PatBlt).
  virtual void FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush& brush,
                        const DrawState& state) = 0;
  // Shades gradient rectangles or triangles.
  virtual void FillGradient(const DeviceGradient& gradient, const DrawState& state) = 0;
  // The pixels reached from `start`, stepping up, down, left and right, that are of `colour`
  // (`same` true) or not (false), as one row span a rectangle; empty when `start` itself is
  // not one of them, when the surface holds no pixels to look at, or when the area would
  // take more than `max_spans` rectangles.
  virtual QRegion FloodArea(QPoint /*start*/, Colour /*colour*/, bool /*same*/,
                            std::size_t /*max_spans*/) {
    return QRegion();
  }
};
