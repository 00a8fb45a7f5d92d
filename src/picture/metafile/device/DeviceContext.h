#pragma once

#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "picture/metafile/gdi/GdiTypes.h"

// The state of a Windows GDI device context as a metafile changes it, and the mapping from
// logical coordinates to the pixels of the picture being drawn:
//
//   logical --world transform--> page --window/viewport--> device --playback--> output pixels
//
// "Device" is the device the metafile was recorded for: an EMF's reference device (its
// header's szlDevice and szlMillimeters), for a placeable WMF the screen, or for another WMF
// the output itself. The playback transform maps it onto the output raster.
class DeviceContext {
 public:
  struct Region {
    std::vector<QRect> rects;  // logical units
  };
  struct Palette {};
  using Object = std::variant<LogicalPen, LogicalBrush, LogicalFont, Palette, Region>;

  struct State {
    int map_mode = gdi::kMmText;
    QPoint window_org{0, 0};
    QSize window_ext{1, 1};
    QPoint viewport_org{0, 0};
    QSize viewport_ext{1, 1};
    QTransform world;
    Colour bk_colour = MakeColour(255, 255, 255);
    Colour text_colour = 0;
    int bk_mode = gdi::kOpaque;
    std::uint32_t text_align = 0;
    int text_char_extra = 0;
    int poly_fill_mode = gdi::kAlternate;
    int rop2 = gdi::kR2CopyPen;
    int arc_direction = gdi::kCounterClockwise;
    QPoint brush_org{0, 0};  // device units
    QPoint current{0, 0};    // logical
    LogicalPen pen;
    LogicalBrush brush{gdi::kBsSolid, MakeColour(255, 255, 255), 0, nullptr};  // WHITE_BRUSH
    LogicalFont font;
    std::optional<QRegion> clip;       // output pixels; none: the whole output
    std::optional<QRegion> meta_clip;  // output pixels
  };

  // `device_pixels_per_mm`: the device's resolution, for the metric and English map modes.
  // `playback`: device units to output pixels. `output`: the output's pixel rectangle.
  DeviceContext(QSizeF device_pixels_per_mm, const QTransform& playback, QRect output);

  // The state, which changes only through the setters below: those of the mapping keep
  // LogicalToOutput in step, and those of the modes refuse what the GDI refuses.
  const State& Current() const { return state_; }

  // Logical units to output pixels, and its parts.
  const QTransform& LogicalToOutput() const { return logical_to_output_; }
  QTransform PageToDevice() const;
  const QTransform& Playback() const { return playback_; }
  const QRect& OutputRect() const { return output_; }

  // The mapping, from the file's values: each setter refuses what the GDI refuses (an extent
  // of zero, a singular world transform), holds sums within int, and updates the mapping.
  void SetMapMode(int mode);
  void SetWindowOrg(QPoint origin);
  void SetWindowExt(QSize extent);
  void SetViewportOrg(QPoint origin);
  void SetViewportExt(QSize extent);
  void OffsetWindowOrg(QPoint delta);
  void OffsetViewportOrg(QPoint delta);
  void ScaleWindowExt(int x_num, int x_denom, int y_num, int y_denom);
  void ScaleViewportExt(int x_num, int x_denom, int y_num, int y_denom);
  void ModifyWorldTransform(const QTransform& transform, int mode);
  void Save();
  void Restore(int which);

  // The modes, from the file's values: each setter ignores a value the GDI doesn't define, as
  // the GDI fails the call and leaves the mode as it was.
  void SetBkMode(int mode);
  void SetPolyFillMode(int mode);
  void SetRop2(int rop);
  void SetArcDirection(int direction);

  // The values the GDI takes whatever they are.
  void SetBkColour(Colour colour) { state_.bk_colour = colour; }
  void SetTextColour(Colour colour) { state_.text_colour = colour; }
  void SetTextAlign(std::uint32_t align) { state_.text_align = align; }
  void SetTextCharExtra(int extra) { state_.text_char_extra = extra; }
  void SetBrushOrg(QPoint origin) { state_.brush_org = origin; }
  void SetCurrentPosition(QPoint logical) { state_.current = logical; }

  // The object table. Creating into an occupied slot replaces it (as the GDI would fail and
  // the next selection would find the old object: both are the file's fault, and replacing
  // keeps drawing going).
  void Store(std::uint32_t slot, Object object);
  const Object* Find(std::uint32_t slot) const;
  void Erase(std::uint32_t slot);
  // Selects a stored or stock object into the state; false when there is none.
  bool Select(std::uint32_t slot);
  // The brush a slot names, a stored one or a stock one, without selecting it; none when it
  // names no brush.
  std::optional<LogicalBrush> BrushIn(std::uint32_t slot) const;

  // The clip combining the meta region and the clip region, or none for the whole output.
  std::optional<QRegion> EffectiveClip() const;
  // The clip region, output pixels; none: the whole output.
  void SetClip(std::optional<QRegion> clip) { state_.clip = std::move(clip); }
  // SetMetaRegion: the meta region becomes the effective clip, and the clip region the whole
  // output.
  void SetMetaRegion();

  static constexpr std::size_t kMaxObjects = 1u << 16;
  static constexpr std::size_t kMaxSavedStates = 1u << 12;

 private:
  void UpdateMapping();

  State state_;
  std::vector<State> saved_;
  std::map<std::uint32_t, Object> objects_;
  QSizeF pixels_per_mm_;
  QTransform playback_;
  QRect output_;
  QTransform logical_to_output_;
};
