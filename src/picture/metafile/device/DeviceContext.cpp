#include "picture/metafile/device/DeviceContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "picture/metafile/device/Screen.h"

namespace {

// Logical units per millimetre of the fixed map modes ([MS-WMF] 2.1.1.16).
double UnitsPerMm(int mode) {
  switch (mode) {
    case gdi::kMmLoMetric:
      return 10.0;
    case gdi::kMmHiMetric:
      return 100.0;
    case gdi::kMmLoEnglish:
      return 100.0 / 25.4;
    case gdi::kMmHiEnglish:
      return 1000.0 / 25.4;
    case gdi::kMmTwips:
      return 1440.0 / 25.4;
    default:
      return 0;
  }
}

LogicalBrush StockBrush(Colour colour) {
  LogicalBrush brush;
  brush.colour = colour;
  return brush;
}

LogicalPen StockPen(std::uint32_t style, Colour colour) {
  LogicalPen pen;
  pen.style = style;
  pen.colour = colour;
  return pen;
}

// The stock fonts are bitmap fonts of about 16 pixels; the nearest outline face stands in.
LogicalFont StockFont(bool fixed) {
  LogicalFont font;
  font.height = 16;
  font.weight = fixed ? 400 : 700;
  font.face = fixed ? QStringLiteral("Courier New") : QStringLiteral("Arial");
  font.pitch_and_family = fixed ? 0x31 : 0x22;
  return font;
}

}  // namespace

DeviceContext::DeviceContext(QSizeF device_pixels_per_mm, const QTransform& playback, QRect output)
    : pixels_per_mm_(device_pixels_per_mm), playback_(playback), output_(output) {
  state_.font = StockFont(false);
  UpdateMapping();
}

QTransform DeviceContext::PageToDevice() const {
  const State& s = state_;
  double sx = 1;
  double sy = 1;
  if (s.map_mode == gdi::kMmIsotropic || s.map_mode == gdi::kMmAnisotropic) {
    double viewport_w = s.viewport_ext.width();
    double viewport_h = s.viewport_ext.height();
    if (s.map_mode == gdi::kMmIsotropic) {
      // The GDI shrinks the viewport along one axis, to a whole number of pixels and keeping
      // its sign, so that a unit is as long in x as in y: as long on the screen the picture is
      // drawn on, whose pixels are not quite square, not as many pixels.
      const double x_mm = std::abs(viewport_w / (screen::kPixelsPerMmX * s.window_ext.width()));
      const double y_mm = std::abs(viewport_h / (screen::kPixelsPerMmY * s.window_ext.height()));
      const auto shrink = [](double extent, double ratio) {
        const double shrunk = std::floor(extent * ratio + 0.5);
        return shrunk != 0 ? shrunk : std::copysign(1.0, extent);
      };
      if (x_mm > y_mm) {
        viewport_w = shrink(viewport_w, y_mm / x_mm);
      } else if (y_mm > x_mm) {
        viewport_h = shrink(viewport_h, x_mm / y_mm);
      }
    }
    sx = viewport_w / s.window_ext.width();
    sy = viewport_h / s.window_ext.height();
  } else if (const double units = UnitsPerMm(s.map_mode); units > 0) {
    // Fixed modes: y grows upwards.
    sx = pixels_per_mm_.width() / units;
    sy = -pixels_per_mm_.height() / units;
  }
  return QTransform(sx, 0, 0, sy, s.viewport_org.x() - s.window_org.x() * sx,
                    s.viewport_org.y() - s.window_org.y() * sy);
}

void DeviceContext::UpdateMapping() {
  // Extents of 0 are refused by the GDI; the readers never store them, but a state restored
  // from a save is checked again here rather than trusted.
  if (state_.window_ext.width() == 0) state_.window_ext.setWidth(1);
  if (state_.window_ext.height() == 0) state_.window_ext.setHeight(1);
  if (state_.viewport_ext.width() == 0) state_.viewport_ext.setWidth(1);
  if (state_.viewport_ext.height() == 0) state_.viewport_ext.setHeight(1);
  logical_to_output_ = state_.world * PageToDevice() * playback_;
}

void DeviceContext::SetMapMode(int mode) {
  if (mode < gdi::kMmText || mode > gdi::kMmAnisotropic) return;
  State& s = state_;
  s.map_mode = mode;
  // Entering a fixed mode sets the extents the GDI reports for it; entering isotropic mode
  // from a fixed one keeps them, which is what makes the usual "set isotropic, then set the
  // window extent" sequence work.
  if (const double units = UnitsPerMm(mode); units > 0) {
    s.window_ext = QSize(1, 1);
    s.viewport_ext = QSize(1, 1);
  }
  UpdateMapping();
}

void DeviceContext::SetWindowOrg(QPoint origin) {
  state_.window_org = origin;
  UpdateMapping();
}

void DeviceContext::SetWindowExt(QSize extent) {
  // [MS-EMF] 2.3.11.30: an extent of zero is refused.
  if (extent.width() == 0 || extent.height() == 0) return;
  state_.window_ext = extent;
  UpdateMapping();
}

void DeviceContext::SetViewportOrg(QPoint origin) {
  state_.viewport_org = origin;
  UpdateMapping();
}

void DeviceContext::SetViewportExt(QSize extent) {
  if (extent.width() == 0 || extent.height() == 0) return;
  state_.viewport_ext = extent;
  UpdateMapping();
}

namespace {
// Sums of 32-bit values from a file, held within int's range.
int SaturatingAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}
QPoint SaturatingAdd(QPoint a, QPoint b) {
  return QPoint(SaturatingAdd(a.x(), b.x()), SaturatingAdd(a.y(), b.y()));
}
}  // namespace

void DeviceContext::OffsetWindowOrg(QPoint delta) {
  state_.window_org = SaturatingAdd(state_.window_org, delta);
  UpdateMapping();
}

void DeviceContext::OffsetViewportOrg(QPoint delta) {
  state_.viewport_org = SaturatingAdd(state_.viewport_org, delta);
  UpdateMapping();
}

namespace {
QSize ScaleExtent(QSize ext, int x_num, int x_denom, int y_num, int y_denom) {
  if (x_denom == 0 || y_denom == 0) return ext;
  const long long w = static_cast<long long>(ext.width()) * x_num / x_denom;
  const long long h = static_cast<long long>(ext.height()) * y_num / y_denom;
  if (w == 0 || h == 0 || std::llabs(w) > INT32_MAX || std::llabs(h) > INT32_MAX) return ext;
  return QSize(int(w), int(h));
}
}  // namespace

void DeviceContext::ScaleWindowExt(int x_num, int x_denom, int y_num, int y_denom) {
  state_.window_ext = ScaleExtent(state_.window_ext, x_num, x_denom, y_num, y_denom);
  UpdateMapping();
}

void DeviceContext::ScaleViewportExt(int x_num, int x_denom, int y_num, int y_denom) {
  state_.viewport_ext = ScaleExtent(state_.viewport_ext, x_num, x_denom, y_num, y_denom);
  UpdateMapping();
}

void DeviceContext::ModifyWorldTransform(const QTransform& transform, int mode) {
  QTransform& world = state_.world;
  // A singular or non-finite transform would collapse or poison every later point.
  const bool usable = std::isfinite(transform.determinant()) &&
                      std::abs(transform.determinant()) > 1e-12 && std::isfinite(transform.dx()) &&
                      std::isfinite(transform.dy());
  switch (mode) {
    case gdi::kMwtIdentity:
      world = QTransform();
      break;
    case gdi::kMwtLeftMultiply:
      if (usable) world = transform * world;
      break;
    case gdi::kMwtRightMultiply:
      if (usable) world = world * transform;
      break;
    case gdi::kMwtSet:
      if (usable) world = transform;
      break;
    default:
      return;
  }
  UpdateMapping();
}

void DeviceContext::Save() {
  if (saved_.size() >= kMaxSavedStates) return;
  saved_.push_back(state_);
}

void DeviceContext::Restore(int which) {
  // [MS-EMF] 2.3.11 EMR_RESTOREDC: negative, relative to the current state; the WMF form
  // also allows a positive absolute number.
  const long long depth = static_cast<long long>(saved_.size());
  long long target;
  if (which < 0) {
    target = depth + which;
  } else if (which > 0) {
    target = static_cast<long long>(which) - 1;
  } else {
    return;
  }
  if (target < 0 || target >= depth) return;
  state_ = saved_[static_cast<std::size_t>(target)];
  saved_.resize(static_cast<std::size_t>(target));
  UpdateMapping();
}

void DeviceContext::Store(std::uint32_t slot, Object object) {
  if (objects_.size() >= kMaxObjects && objects_.find(slot) == objects_.end()) return;
  objects_[slot] = std::move(object);
}

const DeviceContext::Object* DeviceContext::Find(std::uint32_t slot) const {
  const auto it = objects_.find(slot);
  return it == objects_.end() ? nullptr : &it->second;
}

void DeviceContext::Erase(std::uint32_t slot) { objects_.erase(slot); }

namespace {
// The stock brushes, by their stock object number.
std::optional<LogicalBrush> StockBrushOf(std::uint32_t stock) {
  switch (stock) {
    case gdi::kWhiteBrush:
      return StockBrush(MakeColour(255, 255, 255));
    case gdi::kLtGrayBrush:
      return StockBrush(MakeColour(192, 192, 192));
    case gdi::kGrayBrush:
      return StockBrush(MakeColour(128, 128, 128));
    case gdi::kDkGrayBrush:
      return StockBrush(MakeColour(64, 64, 64));
    case gdi::kBlackBrush:
      return StockBrush(0);
    case gdi::kNullBrush:
      return LogicalBrush{gdi::kBsNull, 0, 0, nullptr};
    default:
      return std::nullopt;
  }
}
}  // namespace

bool DeviceContext::Select(std::uint32_t slot) {
  State& s = state_;
  if (slot & gdi::kStockFlag) {
    if (std::optional<LogicalBrush> brush = StockBrushOf(slot & ~gdi::kStockFlag)) {
      s.brush = std::move(*brush);
      return true;
    }
    switch (slot & ~gdi::kStockFlag) {
      case gdi::kWhitePen:
        s.pen = StockPen(gdi::kPsSolid, MakeColour(255, 255, 255));
        return true;
      case gdi::kBlackPen:
        s.pen = StockPen(gdi::kPsSolid, 0);
        return true;
      case gdi::kNullPen:
        s.pen = StockPen(gdi::kPsNull, 0);
        return true;
      case gdi::kOemFixedFont:
      case gdi::kAnsiFixedFont:
      case gdi::kSystemFixedFont:
        s.font = StockFont(true);
        return true;
      case gdi::kAnsiVarFont:
      case gdi::kSystemFont:
      case gdi::kDeviceDefaultFont:
      case gdi::kDefaultGuiFont:
        s.font = StockFont(false);
        return true;
      case gdi::kDefaultPalette:
        return true;
      default:
        return false;
    }
  }
  const Object* object = Find(slot);
  if (object == nullptr) return false;
  if (const auto* pen = std::get_if<LogicalPen>(object)) {
    s.pen = *pen;
  } else if (const auto* brush = std::get_if<LogicalBrush>(object)) {
    s.brush = *brush;
  } else if (const auto* font = std::get_if<LogicalFont>(object)) {
    s.font = *font;
  } else {
    return false;  // palettes change nothing we draw; regions are selected as clips
  }
  return true;
}

std::optional<LogicalBrush> DeviceContext::BrushIn(std::uint32_t slot) const {
  if (slot & gdi::kStockFlag) return StockBrushOf(slot & ~gdi::kStockFlag);
  const Object* object = Find(slot);
  const auto* brush = object ? std::get_if<LogicalBrush>(object) : nullptr;
  if (brush == nullptr) return std::nullopt;
  return *brush;
}

void DeviceContext::SetMetaRegion() {
  state_.meta_clip = EffectiveClip();
  state_.clip.reset();
}

std::optional<QRegion> DeviceContext::EffectiveClip() const {
  const State& s = state_;
  if (s.clip && s.meta_clip) return s.clip->intersected(*s.meta_clip);
  if (s.clip) return s.clip;
  return s.meta_clip;
}

void DeviceContext::SetBkMode(int mode) {
  if (mode == gdi::kTransparent || mode == gdi::kOpaque) state_.bk_mode = mode;
}

void DeviceContext::SetPolyFillMode(int mode) {
  if (mode == gdi::kAlternate || mode == gdi::kWinding) state_.poly_fill_mode = mode;
}

void DeviceContext::SetRop2(int rop) {
  if (rop >= 1 && rop <= 16) state_.rop2 = rop;
}

void DeviceContext::SetArcDirection(int direction) {
  if (direction == gdi::kCounterClockwise || direction == gdi::kClockwise) {
    state_.arc_direction = direction;
  }
}
