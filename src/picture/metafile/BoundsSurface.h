#pragma once

#include <QRect>
#include <cstdint>

#include "picture/metafile/gdi/GdiSurface.h"

// Where a drawing lands, for a WMF that states neither a placeable box nor a window: the file
// plays on the device one logical unit to a pixel over an output as large as the device's
// coordinates reach, and this surface gathers the output pixels each call covers, within its
// clip. What lands there is what the device makes of the records, so the file's own window
// origin, map mode and transforms count once, as they will when the picture is drawn.
//
// Every shape counts by its outline, whatever its pen and brush (an invisible frame is a
// common way for a drawing to give its extent): the pixels its points fall on, except the last
// point of an open figure, which the GDI leaves out. Text counts by its cell, unturned, from
// where its alignment puts it, with the face's own advance of the whole string.
class BoundsSurface final : public GdiSurface {
 public:
  // The output to give the device: every coordinate it can produce lies inside.
  static QRect MeasuringArea();

  // The pixels covered, or an empty rectangle when nothing was drawn.
  QRect Bounds() const { return bounds_; }

  void FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                 const DrawState& state) override;
  void StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                   const DrawState& state) override;
  void DrawText(const TextPlacement& text, const DrawState& state) override;
  void Blit(const DeviceBlit& blit, const DrawState& state) override;
  void FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush& brush,
                const DrawState& state) override;
  void FillGradient(const DeviceGradient& gradient, const DrawState& state) override;

 private:
  void AddShape(const DeviceShape& shape, const DrawState& state);
  void Add(const QRect& pixels, const DrawState& state);

  QRect bounds_;
};
