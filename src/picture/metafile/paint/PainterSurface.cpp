#include "picture/metafile/paint/PainterSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/metafile/paint/BlendedBitmaps.h"
#include "picture/metafile/paint/GdiToQt.h"
#include "picture/metafile/paint/Gradients.h"
#include "picture/metafile/paint/RasterOps.h"
#include "picture/metafile/pixels/CosmeticLines.h"
#include "picture/metafile/pixels/EllipsePixels.h"
#include "picture/metafile/pixels/FloodPixels.h"
#include "picture/metafile/pixels/PolygonPixels.h"
#include "picture/metafile/pixels/WidePen.h"
#include "picture/metafile/text/GlyphText.h"
#include "picture/metafile/text/TextLayout.h"

using gdi_to_qt::ToQColor;

PainterSurface::PainterSurface(QImage& target) : target_(target) {
  painter_.begin(&target_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  // Text is smoothed as each font asks (font_choice::TextSmoothing); shapes and bitmaps stay
  // aliased.
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

PainterSurface::~PainterSurface() { painter_.end(); }

void PainterSurface::ApplyClip(const DrawState& state) {
  if (state.clip) {
    painter_.setClipRegion(*state.clip);
  } else {
    // The image's own rectangle rather than no clip: Qt's thin-line stroker clips long lines
    // against a clip rectangle far sooner than against the device (16 times, for lines across
    // a 2048-pixel picture).
    painter_.setClipRect(target_.rect());
  }
}

bool PainterSurface::ApplyBrush(const LogicalBrush& brush, const DrawState& state) {
  const std::optional<QBrush> qbrush =
      gdi_to_qt::ToQBrush(brush, state.rop2, state.bk_mode, state.bk_colour, state.text_colour);
  if (!qbrush) return false;
  painter_.setBrush(*qbrush);
  // Hatches and patterns start at the brush origin, a point of the device.
  painter_.setBrushOrigin(state.brush_origin);
  return true;
}

namespace {
// The GDI puts pixel centres on whole coordinates and fills the pixels whose centres lie
// inside a shape, those on a left or top edge included and those on a right or bottom edge
// left out. Qt's centres sit half a pixel further on, and it rounds its coordinates to 1/64.
// Moving a shape by just under half a pixel makes Qt sample it where the GDI does, at a
// point a hair right of and below the centre, which settles the edges the same way.
constexpr double kToPixelCentres = 0.5 - 1.0 / 64;

QPainterPath AtPixelCentres(const QPainterPath& path) {
  return path.translated(kToPixelCentres, kToPixelCentres);
}

// Runs of pixels are painted in batches of at most this many (4 MB).
constexpr std::size_t kRunBatch = std::size_t(1) << 18;

// A wide pen is laid band by band while that adds no more pieces of rows than this; beyond,
// Qt's stroker draws it without holding them.
constexpr std::int64_t kMostWidePenPieces = std::int64_t(1) << 22;

// The figures for a pen: a figure that ends where it began is closed, joined there rather
// than capped.
std::vector<wide_pen::Figure> PenFigures(const PixelFigures& polygons) {
  std::vector<wide_pen::Figure> figures;
  for (const QPolygon& polygon : polygons) {
    wide_pen::Figure figure{std::vector<QPoint>(polygon.begin(), polygon.end()), false};
    if (figure.points.size() > 2 && figure.points.front() == figure.points.back()) {
      figure.points.pop_back();
      figure.closed = true;
    }
    figures.push_back(std::move(figure));
  }
  return figures;
}

// A one-pixel pen's pixels along a shape's figures, or along its path's.
void TraceCosmetic(const DeviceShape& shape, const QRect& visible, std::span<const int> dashes,
                   const cosmetic_lines::Flush& flush) {
  if (shape.path) {
    cosmetic_lines::Trace(*shape.path, visible, dashes, flush);
  } else {
    cosmetic_lines::Trace(shape.figures, visible, dashes, flush);
  }
}

// The path Qt's stroker draws for a pen the GDI's pixel rules here do not cover: the shape's
// own, or its figures as one.
QPainterPath PathOf(const DeviceShape& shape) {
  if (shape.path) return AtPixelCentres(*shape.path);
  QPainterPath path;
  for (const QPolygon& figure : shape.figures) path.addPolygon(figure);
  return AtPixelCentres(path);
}

// Axis-aligned ellipses, outside paths, are lit pixel by pixel as the GDI lights them.
bool TracedEllipse(const DeviceShape& shape) { return shape.ellipse.has_value(); }

// The rows of the image a drawing under `state` can reach.
QRect VisibleRows(const QImage& target, const DrawState& state) {
  return state.clip ? state.clip->boundingRect() & target.rect() : target.rect();
}

// The output pixels a shape can touch, with a pen `reach` pixels wide.
QRectF ShapeArea(const DeviceShape& shape, double reach) {
  return shape.Bounds().adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
}
}  // namespace

void PainterSurface::PaintRuns(
    const QRectF& area, const DrawState& state,
    const std::function<void(const std::function<void(int, int, int)>&)>& produce) {
  const QBrush brush = painter_.brush();
  if (state.rop2 == gdi::kR2CopyPen && brush.style() == Qt::SolidPattern &&
      brush.color().alpha() == 255 && (!state.clip || state.clip->rectCount() <= 1) &&
      target_.format() == QImage::Format_RGB32) {
    // Straight into the image: every visible pixel is inside a clip of one rectangle, and
    // nothing is combined.
    const QRect visible = VisibleRows(target_, state);
    const QRgb colour = brush.color().rgb();
    uchar* const bits = target_.bits();
    const qsizetype stride = target_.bytesPerLine();
    produce([&](int y, int first, int last) {
      if (y < visible.top() || y > visible.bottom()) return;
      first = std::max(first, visible.left());
      last = std::min(last, visible.right());
      if (first > last) return;
      QRgb* const row = reinterpret_cast<QRgb*>(bits + y * stride);
      std::fill(row + first, row + last + 1, colour);
    });
    return;
  }
  // Otherwise as rectangles, which Qt fills row by row whatever their number, where a path
  // of many small figures costs it far more.
  std::vector<QRect> batch;
  const auto paint = [&] {
    raster_ops::PaintWithRop2(painter_, target_, area, state.rop2,
                              [&](QPainter& p) { p.drawRects(batch.data(), int(batch.size())); });
    batch.clear();
  };
  produce([&](int y, int first, int last) {
    batch.emplace_back(QPoint(first, y), QPoint(last, y));
    if (batch.size() >= kRunBatch) paint();
  });
  if (!batch.empty()) paint();
}

void PainterSurface::PaintRects(const QRectF& area, const DrawState& state,
                                const std::vector<QRect>& runs) {
  PaintRuns(area, state, [&](const std::function<void(int, int, int)>& run) {
    for (const QRect& r : runs) run(r.top(), r.left(), r.right());
  });
}

void PainterSurface::FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                               const DrawState& state) {
  ApplyClip(state);
  // Binary raster operations other than R2_COPYPEN are applied by raster_ops::PaintWithRop2.
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!ApplyBrush(brush, state)) return;
  painter_.setPen(Qt::NoPen);
  if (TracedEllipse(shape)) {
    PaintRects(ShapeArea(shape, 0), state,
               ellipse_pixels::Rasterise(*shape.ellipse, VisibleRows(target_, state)).inside);
    return;
  }
  const bool winding = state.poly_fill_mode == gdi::kWinding;
  if (!shape.path) {
    const QRect rows = VisibleRows(target_, state);
    PaintRuns(ShapeArea(shape, 0), state, [&](const std::function<void(int, int, int)>& run) {
      polygon_pixels::Scan(shape.figures, winding, rows, run);
    });
    return;
  }
  QPainterPath path = AtPixelCentres(*shape.path);
  path.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
  raster_ops::PaintWithRop2(painter_, target_, ShapeArea(shape, 0), state.rop2,
                            [&](QPainter& p) { p.drawPath(path); });
}

void PainterSurface::StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                                 const DrawState& state) {
  ApplyClip(state);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  std::optional<QPen> qpen = gdi_to_qt::ToQPen(pen, state.rop2, width, state.pixels_per_unit);
  if (!qpen) return;
  if (pen.brush && qpen->widthF() > 0) {
    // A geometric pen's hatch or pattern, from the brush origin as a brush's is.
    const std::optional<QBrush> brush = gdi_to_qt::ToQBrush(*pen.brush, state.rop2, state.bk_mode,
                                                            state.bk_colour, state.text_colour);
    if (!brush) return;
    qpen->setBrush(*brush);
    painter_.setBrushOrigin(state.brush_origin);
  }
  painter_.setPen(*qpen);
  painter_.setBrush(Qt::NoBrush);
  const QRectF area = ShapeArea(shape, width);
  if (TracedEllipse(shape) && qpen->style() == Qt::SolidLine) {
    // A one-pixel pen lights the ellipse's trace; a wider one is laid along it.
    const QRect extent = *shape.ellipse;
    const QRect rows = VisibleRows(target_, state);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(qpen->brush());
    PaintRects(area, state,
               width <= 1
                   ? ellipse_pixels::Rasterise(extent, rows).outline
                   : wide_pen::EllipseRing(extent, int(std::lround(width)), pen.style, rows));
    return;
  }
  if (!shape.ellipse && !shape.path && qpen->style() == Qt::SolidLine && std::lround(width) >= 2) {
    // A wide solid pen along lines between whole pixels: laid as the GDI lays it, band by
    // band with its joins and caps, while that stays within bounds.
    if (const std::optional<std::vector<QRect>> runs = wide_pen::Stroke(
            PenFigures(shape.figures), wide_pen::Pen{int(std::lround(width)), pen.style},
            VisibleRows(target_, state), kMostWidePenPieces)) {
      painter_.setPen(Qt::NoPen);
      painter_.setBrush(qpen->brush());
      PaintRects(area, state, *runs);
      return;
    }
  }
  if (!shape.ellipse && qpen->widthF() == 0) {
    // A one-pixel pen lights the pixels the GDI's line rule picks, which Qt's stroker, whose
    // lines leave out their lower end whichever way they run, does not.
    std::vector<int> dashes;
    if (qpen->style() == Qt::CustomDashLine) {
      for (const double d : qpen->dashPattern()) dashes.push_back(std::max(1, int(std::lround(d))));
    }
    const QRect visible = state.clip ? state.clip->boundingRect() & target_.rect() : target_.rect();
    // The gaps of a styled line take the background colour when the background is opaque.
    const bool fill_gaps = state.bk_mode == gdi::kOpaque;
    const QPen line(qpen->color(), 0);
    const QPen gap(ToQColor(state.bk_colour), 0);
    if (state.rop2 == gdi::kR2CopyPen && (!state.clip || state.clip->rectCount() <= 1) &&
        target_.format() == QImage::Format_RGB32) {
      // Copied straight into the image: every visible pixel is inside a clip of one rectangle,
      // and nothing is combined. Far quicker than Qt's points for a line of millions of pixels.
      uchar* const bits = target_.bits();
      const qsizetype stride = target_.bytesPerLine();
      const auto put = [&](const std::vector<QPoint>& points, QRgb colour) {
        for (const QPoint& q : points) {
          reinterpret_cast<QRgb*>(bits + q.y() * stride)[q.x()] = colour;
        }
      };
      TraceCosmetic(shape, visible, dashes, [&](const cosmetic_lines::LinePixels& pixels) {
        put(pixels.lit, line.color().rgb());
        if (fill_gaps) put(pixels.gaps, gap.color().rgb());
      });
      return;
    }
    raster_ops::PaintWithRop2(painter_, target_, area, state.rop2, [&](QPainter& p) {
      TraceCosmetic(shape, visible, dashes, [&](const cosmetic_lines::LinePixels& pixels) {
        p.setPen(line);
        p.drawPoints(pixels.lit.data(), int(pixels.lit.size()));
        if (fill_gaps && !pixels.gaps.empty()) {
          p.setPen(gap);
          p.drawPoints(pixels.gaps.data(), int(pixels.gaps.size()));
        }
      });
    });
    return;
  }
  if (shape.ellipse) {
    // Qt's drawEllipse takes a box one pixel narrower and shorter than the pixels its outline
    // covers.
    raster_ops::PaintWithRop2(painter_, target_, area, state.rop2, [&](QPainter& p) {
      p.drawEllipse(shape.ellipse->adjusted(0, 0, -1, -1));
    });
    return;
  }
  raster_ops::PaintWithRop2(painter_, target_, area, state.rop2,
                            [&](QPainter& p) { p.drawPath(PathOf(shape)); });
}

namespace {

// Qt keeps an image of each glyph of a face up to 64 pixels an em, however far the face is
// stretched across; stretched some thousand pixels wide the image is more than FreeType will
// rasterise, and Qt goes on to copy a bitmap that was never made. Such faces are filled as
// outlines.
bool StretchedPastGlyphImages(const QFont& font) {
  return font.stretch() > 100 && double(font.pixelSize()) * font.stretch() / 100 > 128;
}

}  // namespace

void PainterSurface::DrawText(const TextPlacement& text, const DrawState& state) {
  ApplyClip(state);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (text.opaque) painter_.fillRect(*text.opaque, ToQColor(text.bk_colour));
  painter_.save();
  if (text.clip) painter_.setClipRect(*text.clip, Qt::IntersectClip);
  painter_.setTransform(
      QTransform().translate(text.origin.x(), text.origin.y()).rotate(text.angle));
  if (text.cell) painter_.fillRect(*text.cell, ToQColor(text.bk_colour));
  if (StretchedPastGlyphImages(text.font)) {
    painter_.setTransform(QTransform());
    painter_.setRenderHint(QPainter::Antialiasing,
                           !(text.font.styleStrategy() & QFont::NoAntialias));
    painter_.fillPath(text_layout::GlyphOutlines(text), ToQColor(text.text_colour));
  } else {
    painter_.setFont(text.font);
    painter_.setPen(ToQColor(text.text_colour));
    if (text.glyph_indices) {
      std::vector<QPointF> origins;
      origins.reserve(text.glyphs.size());
      for (const TextPlacement::Glyph& glyph : text.glyphs) origins.push_back(glyph.at);
      glyph_text::Draw(painter_, text.font, text.text, origins);
    } else if (!text.glyphs.empty()) {
      for (const TextPlacement::Glyph& glyph : text.glyphs) {
        painter_.drawText(glyph.at, glyph.chars);
      }
    } else if (!text.text.isEmpty()) {
      painter_.drawText(text.whole_at, text.text);
    }
  }
  painter_.restore();
}

void PainterSurface::Blit(const DeviceBlit& blit, const DrawState& state) {
  const QRegion covered = state.clip ? state.clip->intersected(blit.dest_clip) : blit.dest_clip;
  if (blit.rop != gdi::kSrcCopy) {
    raster_ops::Rop3Blit rop3;
    rop3.covered = covered;
    rop3.rop = blit.rop;
    rop3.image = blit.image.get();
    rop3.source_part = blit.part;
    rop3.source_to_output = blit.source_to_output;
    rop3.pattern = ApplyBrush(blit.brush, state) ? painter_.brush() : QBrush();
    rop3.pattern_origin = state.brush_origin;
    rop3.pattern_background = ToQColor(state.bk_colour);
    raster_ops::BlitWithRop3(target_, rop3);
    return;
  }
  painter_.save();
  painter_.setClipRegion(covered);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_.setTransform(blit.source_to_output);
  if (blit.transparent || blit.constant_alpha) {
    painter_.drawImage(blit.part.topLeft(),
                       blended_bitmaps::Prepare(*blit.image, blit.transparent, blit.constant_alpha,
                                                blit.source_alpha),
                       blit.part);
  } else {
    painter_.drawImage(blit.part.topLeft(), *blit.image, blit.part);
  }
  painter_.restore();
}

void PainterSurface::FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush& brush,
                              const DrawState& state) {
  ApplyClip(state);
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
      if (ApplyBrush(brush, state)) painter_.drawRect(pixels);
      break;
    default: {
      // Any other ternary raster operation, without a source.
      raster_ops::Rop3Blit blit;
      blit.covered = state.clip ? state.clip->intersected(QRegion(pixels)) : QRegion(pixels);
      blit.rop = rop;
      blit.pattern = ApplyBrush(brush, state) ? painter_.brush() : QBrush();
      blit.pattern_origin = state.brush_origin;
      blit.pattern_background = ToQColor(state.bk_colour);
      raster_ops::BlitWithRop3(target_, blit);
      break;
    }
  }
}

void PainterSurface::FillGradient(const DeviceGradient& gradient, const DrawState& state) {
  gradients::Paint(painter_, target_, gradient.to_output,
                   state.clip ? *state.clip : QRegion(target_.rect()), gradient.vertices,
                   gradient.shapes, gradient.mode);
}

QRegion PainterSurface::FloodArea(QPoint start, Colour colour, bool same, std::size_t max_spans) {
  return flood_pixels::Area(target_, start, ToQColor(colour).rgb() & 0xFFFFFF, same, max_spans);
}
