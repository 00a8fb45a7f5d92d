#include "doubles/RecordingSurface.h"

#include <cstdio>

namespace {

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A shape as the corners of its bounds, left top right bottom, and what it is.
std::string Shape(const DeviceShape& shape) {
  if (shape.ellipse) {
    const QRect& e = *shape.ellipse;
    return "ellipse " + std::to_string(e.left()) + " " + std::to_string(e.top()) + " " +
           std::to_string(e.right()) + " " + std::to_string(e.bottom());
  }
  const QRectF b = shape.Bounds();
  return Number(b.left()) + " " + Number(b.top()) + " " + Number(b.right()) + " " +
         Number(b.bottom());
}

std::string Clip(const DrawState& state) {
  if (!state.clip) return "";
  const QRect b = state.clip->boundingRect();
  return " clip " + std::to_string(b.left()) + " " + std::to_string(b.top()) + " " +
         std::to_string(b.width()) + "x" + std::to_string(b.height());
}

}  // namespace

void RecordingSurface::FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                                 const DrawState& state) {
  if (brush.style == gdi::kBsNull) return;
  calls_.push_back("Fill " + Shape(shape) + Clip(state));
}

void RecordingSurface::StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                                   const DrawState& state) {
  if ((pen.style & gdi::kPsStyleMask) == gdi::kPsNull) return;
  calls_.push_back("Stroke " + Shape(shape) + " width " + Number(width) + Clip(state));
}

void RecordingSurface::DrawText(const TextPlacement& text, const DrawState& state) {
  calls_.push_back("Text " + Number(text.origin.x()) + " " + Number(text.origin.y()) + " angle " +
                   Number(text.angle) + " em " + std::to_string(text.em) + " \"" +
                   text.text.toStdString() + "\"" + Clip(state));
}

void RecordingSurface::Blit(const DeviceBlit& blit, const DrawState& state) {
  const QRect b = blit.dest_clip.boundingRect();
  calls_.push_back("Blit " + std::to_string(b.left()) + " " + std::to_string(b.top()) + " " +
                   std::to_string(b.width()) + "x" + std::to_string(b.height()) + Clip(state));
}

void RecordingSurface::FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush&,
                                const DrawState& state) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x", unsigned((rop >> 16) & 0xFF));
  calls_.push_back("FillRect " + std::to_string(pixels.left()) + " " +
                   std::to_string(pixels.top()) + " " + std::to_string(pixels.width()) + "x" +
                   std::to_string(pixels.height()) + " rop " + hex + Clip(state));
}

void RecordingSurface::FillGradient(const DeviceGradient& gradient, const DrawState& state) {
  calls_.push_back("Gradient " + std::to_string(gradient.shapes.size()) + " shapes mode " +
                   std::to_string(gradient.mode) + Clip(state));
}

QRegion RecordingSurface::FloodArea(QPoint start, Colour colour, bool same, std::size_t) {
  char text[80];
  std::snprintf(text, sizeof text, "Flood %d %d %s %06x", start.x(), start.y(),
                same ? "same" : "other", unsigned(colour));
  calls_.push_back(text);
  return QRegion(QRect(start, QSize(2, 2)));
}
