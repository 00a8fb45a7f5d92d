#pragma once

#include <string>
#include <vector>

#include "picture/metafile/gdi/GdiSurface.h"

// Writes each hook the device calls as one line of text, with its geometry in output pixels
// ("Fill 0 0 37 37"), so that a test sees where the device put a drawing without rasterising
// it: the mapping, rounding and clipping of the device apart from the painter's.
class RecordingSurface final : public GdiSurface {
 public:
  const std::vector<std::string>& Calls() const { return calls_; }

  void FillShape(const DeviceShape& shape, const LogicalBrush& brush,
                 const DrawState& state) override;
  void StrokeShape(const DeviceShape& shape, const LogicalPen& pen, double width,
                   const DrawState& state) override;
  void DrawText(const TextPlacement& text, const DrawState& state) override;
  void Blit(const DeviceBlit& blit, const DrawState& state) override;
  void FillRect(const QRect& pixels, std::uint32_t rop, const LogicalBrush& brush,
                const DrawState& state) override;
  void FillGradient(const DeviceGradient& gradient, const DrawState& state) override;
  // Records the call and answers the 2 × 2 pixels from `start`.
  QRegion FloodArea(QPoint start, Colour colour, bool same, std::size_t max_spans) override;

 private:
  std::vector<std::string> calls_;
};
