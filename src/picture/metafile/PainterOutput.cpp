#include "picture/metafile/PainterOutput.h"

#include "picture/metafile/GdiToQt.h"

using gdi_to_qt::ToQColor;

PainterOutput::PainterOutput(QImage& target) : target_(target) {
  painter_.begin(&target_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

PainterOutput::~PainterOutput() { painter_.end(); }

void PainterOutput::ApplyClip(const DrawState& state) {
  if (state.clip) {
    painter_.setClipRegion(*state.clip);
  } else {
    // The image's own rectangle rather than no clip: Qt's thin-line stroker clips long lines
    // against a clip rectangle far sooner than against the device (16 times, for lines across
    // a 2048-pixel picture).
    painter_.setClipRect(target_.rect());
  }
}

bool PainterOutput::ApplyBrush(const LogicalBrush& brush, const DrawState& state) {
  const std::optional<QBrush> qbrush =
      gdi_to_qt::ToQBrush(brush, state.rop2, state.bk_mode, state.bk_colour);
  if (!qbrush) return false;
  painter_.setBrush(*qbrush);
  painter_.setBrushOrigin(0, 0);
  return true;
}

void PainterOutput::FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                              const DrawState& state) {
  ApplyClip(state);
  painter_.setCompositionMode(gdi_to_qt::Rop2Mode(state.rop2));
  if (!ApplyBrush(brush, state)) return;
  painter_.setPen(Qt::NoPen);
  if (shape.ellipse) {
    painter_.drawEllipse(*shape.ellipse);
    return;
  }
  QPainterPath path = shape.path;
  path.setFillRule(state.poly_fill_mode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
  painter_.drawPath(path);
}

void PainterOutput::StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                                const DrawState& state) {
  ApplyClip(state);
  painter_.setCompositionMode(gdi_to_qt::Rop2Mode(state.rop2));
  const std::optional<QPen> qpen = gdi_to_qt::ToQPen(pen, state.rop2, width);
  if (!qpen) return;
  painter_.setPen(*qpen);
  painter_.setBrush(Qt::NoBrush);
  if (shape.ellipse) {
    painter_.drawEllipse(*shape.ellipse);
    return;
  }
  painter_.drawPath(shape.path);
}

void PainterOutput::DrawText(const TextPlacement& text, const DrawState& state) {
  ApplyClip(state);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (text.opaque) painter_.fillRect(*text.opaque, ToQColor(text.bk_colour));
  painter_.save();
  if (text.clip) painter_.setClipRect(*text.clip, Qt::IntersectClip);
  painter_.setTransform(
      QTransform().translate(text.origin.x(), text.origin.y()).rotate(text.angle));
  if (text.cell) painter_.fillRect(*text.cell, ToQColor(text.bk_colour));
  painter_.setFont(text.font);
  painter_.setPen(ToQColor(text.text_colour));
  if (!text.glyphs.empty()) {
    for (const TextPlacement::Glyph& glyph : text.glyphs) painter_.drawText(glyph.at, glyph.chars);
  } else if (!text.text.isEmpty()) {
    painter_.drawText(text.whole_at, text.text);
  }
  painter_.restore();
}

void PainterOutput::Blit(const DeviceBlit& blit, const DrawState& state) {
  const std::optional<QPainter::CompositionMode> mode = gdi_to_qt::BlitMode(blit.rop);
  if (!mode) return;  // raster operations this player doesn't draw
  painter_.save();
  painter_.setClipRegion(state.clip ? state.clip->intersected(blit.dest_clip) : blit.dest_clip);
  painter_.setCompositionMode(*mode);
  painter_.setTransform(blit.source_to_output);
  painter_.drawImage(blit.part.topLeft(), *blit.image, blit.part);
  painter_.restore();
}

void PainterOutput::FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush& brush,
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
    default:
      break;  // raster operations this player doesn't draw
  }
}
