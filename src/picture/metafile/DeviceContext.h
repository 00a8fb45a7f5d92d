#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "picture/metafile/MetafileOutput.h"

// The state of a Windows GDI device context as a metafile changes it, and the mapping from
// logical coordinates to the pixels of the picture being drawn:
//
//   logical --world transform--> page --window/viewport--> device --playback--> output pixels
//
// "Device" is the device the metafile was recorded for: an EMF's reference device (its
// header's szlDevice and szlMillimeters), or for a WMF the output itself. The playback
// transform maps it onto the output raster.
class DeviceContext {
 public:
  struct Region {
    std::vector<QRect> rects;  // logical units
  };
  struct Palette {};
  using Object = std::variant<PenSpec, BrushSpec, FontSpec, Palette, Region>;

  struct State {
    int mapMode = gdi::kMmText;
    QPoint windowOrg{0, 0};
    QSize windowExt{1, 1};
    QPoint viewportOrg{0, 0};
    QSize viewportExt{1, 1};
    QTransform world;
    Colour bkColour = MakeColour(255, 255, 255);
    Colour textColour = 0;
    int bkMode = gdi::kOpaque;
    std::uint32_t textAlign = 0;
    int textCharExtra = 0;
    int polyFillMode = gdi::kAlternate;
    int rop2 = gdi::kR2CopyPen;
    int arcDirection = gdi::kCounterClockwise;
    QPoint brushOrg{0, 0};  // device units
    QPoint current{0, 0};   // logical
    PenSpec pen;
    BrushSpec brush{gdi::kBsSolid, MakeColour(255, 255, 255), 0, nullptr};  // WHITE_BRUSH
    FontSpec font;
    std::optional<QRegion> clip;      // output pixels; none: the whole output
    std::optional<QRegion> metaClip;  // output pixels
  };

  // `devicePixelsPerMm`: the device's resolution, for the metric and English map modes.
  // `playback`: device units to output pixels. `output`: the output's pixel rectangle.
  DeviceContext(QSizeF devicePixelsPerMm, const QTransform& playback, QRect output);

  State& Current() { return state_; }
  const State& Current() const { return state_; }

  // Logical units to output pixels, and its parts.
  const QTransform& LogicalToOutput() const { return logicalToOutput_; }
  QTransform PageToDevice() const;
  const QTransform& Playback() const { return playback_; }
  const QRect& OutputRect() const { return output_; }

  // Call after changing anything that `LogicalToOutput` depends on.
  void UpdateMapping();

  void SetMapMode(int mode);
  void Save();
  void Restore(int which);

  // The object table. Creating into an occupied slot replaces it (as the GDI would fail and
  // the next selection would find the old object: both are the file's fault, and replacing
  // keeps drawing going).
  void Store(std::uint32_t slot, Object object);
  const Object* Find(std::uint32_t slot) const;
  void Erase(std::uint32_t slot);
  // Selects a stored or stock object into the state; false when there is none.
  bool Select(std::uint32_t slot);

  // The clip combining the meta region and the clip region, or none for the whole output.
  std::optional<QRegion> EffectiveClip() const;

  // The path being recorded between BeginPath and EndPath, in output pixels.
  bool inPath = false;
  QPainterPath path;

  static constexpr std::size_t kMaxObjects = 1u << 16;
  static constexpr std::size_t kMaxSavedStates = 1u << 12;

 private:
  State state_;
  std::vector<State> saved_;
  std::map<std::uint32_t, Object> objects_;
  QSizeF pixelsPerMm_;
  QTransform playback_;
  QRect output_;
  QTransform logicalToOutput_;
};
