#pragma once

#include <QImage>
#include <QPainter>
#include <functional>

#include "picture/metafile/gdi/GdiSurface.h"

// The surface that draws a device's geometry onto an image with QPainter, without
// antialiasing, as the GDI draws metafiles. Everything it is given is already in the image's
// pixels; it only translates pens, brushes and raster operations into Qt's terms.
class PainterSurface final : public GdiSurface {
 public:
  // `target`: an RGB32 image already cleared to the background.
  explicit PainterSurface(QImage& target);
  ~PainterSurface() override;

  void FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                 const DrawState& state) override;
  void StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                   const DrawState& state) override;
  void DrawText(const TextPlacement& text, const DrawState& state) override;
  void Blit(const DeviceBlit& blit, const DrawState& state) override;
  void FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush& brush,
                const DrawState& state) override;
  void FillGradient(const DeviceGradient& gradient, const DrawState& state) override;
  QRegion FloodArea(QPoint start, Colour colour, bool same, std::size_t max_spans) override;

 private:
  void ApplyClip(const DrawState& state);
  bool ApplyBrush(const LogicalBrush& brush, const DrawState& state);
  // Paints with the painter's brush the runs of pixels `produce` hands to its callback (row,
  // first and last column), within `area`, a batch at a time so that no more than a batch is
  // held. A solid colour copied under a clip of at most one rectangle goes straight into the
  // image.
  void PaintRuns(const QRectF& area, const DrawState& state,
                 const std::function<void(const std::function<void(int, int, int)>&)>& produce);
  // The same for runs already gathered, one rectangle a run of one row.
  void PaintRects(const QRectF& area, const DrawState& state, const std::vector<QRect>& runs);

  QImage& target_;
  QPainter painter_;
};
