#include "picture/metafile/paint/RasterOps.h"

#include <QRect>

#include "picture/metafile/gdi/GdiTypes.h"

namespace raster_ops {

namespace {

// The rows of `target` and of an image placed at `at` that overlap, as the part of the image.
QRect Overlap(const QImage& target, QPoint at, QSize size) {
  return QRect(at, size).intersected(target.rect()).translated(-at);
}

constexpr std::uint32_t kColourBits = 0x00FFFFFF;
constexpr std::uint32_t kOpaque = 0xFF000000;

}  // namespace

void CombineRop2(QImage& target, QPoint at, const QImage& layer, int rop2) {
  const QRect part = Overlap(target, at, layer.size());
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(target.scanLine(y + at.y())) + at.x();
    for (int x = part.left(); x <= part.right(); ++x) {
      if (qAlpha(from[x]) != 255) continue;
      to[x] = kOpaque | (Rop2(rop2, from[x], to[x]) & kColourBits);
    }
  }
}

void ApplyRop3(QImage& target, QPoint at, const QImage& mask, std::uint32_t rop,
               const QImage* source, const QImage* pattern) {
  const std::uint8_t index = gdi::Rop3Index(rop);
  const QRect part = Overlap(target, at, mask.size());
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const auto* covered = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    const auto* s = source ? reinterpret_cast<const QRgb*>(source->constScanLine(y)) : nullptr;
    const auto* p = pattern ? reinterpret_cast<const QRgb*>(pattern->constScanLine(y)) : nullptr;
    auto* to = reinterpret_cast<QRgb*>(target.scanLine(y + at.y())) + at.x();
    for (int x = part.left(); x <= part.right(); ++x) {
      if (qAlpha(covered[x]) != 255) continue;
      const std::uint32_t result = Rop3(index, p ? p[x] : 0, s ? s[x] : 0, to[x]);
      to[x] = kOpaque | (result & kColourBits);
    }
  }
}

void PaintWithRop2(QPainter& painter, QImage& target, const QRectF& bounds, int rop2,
                   const std::function<void(QPainter&)>& draw) {
  if (rop2 == gdi::kR2CopyPen) {
    draw(painter);
    return;
  }
  QRect area = bounds.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(target.rect());
  if (painter.hasClipping()) area &= painter.clipRegion().boundingRect();
  if (area.isEmpty()) return;
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHints(painter.renderHints());
    p.translate(-area.left(), -area.top());
    if (painter.hasClipping()) p.setClipRegion(painter.clipRegion());
    p.setPen(painter.pen());
    p.setBrush(painter.brush());
    p.setBrushOrigin(painter.brushOrigin());
    draw(p);
  }
  CombineRop2(target, area.topLeft(), layer, rop2);
}

void BlitWithRop3(QImage& target, const Rop3Blit& blit) {
  const QRect area = blit.covered.boundingRect().intersected(target.rect());
  if (area.isEmpty()) return;
  const std::uint8_t index = gdi::Rop3Index(blit.rop);
  QImage mask(area.size(), QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  {
    QPainter p(&mask);
    p.translate(-area.left(), -area.top());
    p.setClipRegion(blit.covered);
    p.fillRect(area, Qt::white);
  }
  QImage source;
  if (Rop3UsesSource(index) && blit.image != nullptr) {
    source = QImage(area.size(), QImage::Format_RGB32);
    source.fill(Qt::black);
    QPainter p(&source);
    p.setTransform(blit.source_to_output * QTransform::fromTranslate(-area.left(), -area.top()));
    p.drawImage(blit.source_part.topLeft(), *blit.image, blit.source_part);
  }
  QImage pattern;
  if (Rop3UsesPattern(index) && blit.pattern.style() != Qt::NoBrush) {
    pattern = QImage(area.size(), QImage::Format_RGB32);
    pattern.fill(blit.pattern_background);
    QPainter p(&pattern);
    p.translate(-area.left(), -area.top());
    p.setBrushOrigin(blit.pattern_origin);
    p.fillRect(area, blit.pattern);
  }
  ApplyRop3(target, area.topLeft(), mask, blit.rop, source.isNull() ? nullptr : &source,
            pattern.isNull() ? nullptr : &pattern);
}

}  // namespace raster_ops
