#include "picture/metafile/Metafile.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "picture/PictureError.h"
#include "picture/metafile/BoundsSurface.h"
#include "picture/metafile/device/GdiDevice.h"
#include "picture/metafile/device/Screen.h"
#include "picture/metafile/paint/PainterSurface.h"
#include "picture/metafile/records/emf/EmfReader.h"
#include "picture/metafile/records/wmf/WmfReader.h"

namespace {

// The whole file is read into memory; beyond this a metafile is not one we can hold.
constexpr std::uint64_t kMaxFileBytes = 1ull << 30;

[[noreturn]] void NotValid() {
  throw PictureError(PictureFailure::NotValid, picture_messages::kMetafileNotValid);
}

std::vector<std::uint8_t> ReadAll(const ByteSource& file) {
  const std::uint64_t size = file.Size();
  if (size > kMaxFileBytes) {
    throw PictureError(PictureFailure::TooLarge, picture_messages::kOutOfMemory,
                       "metafiles of more than 1 GiB are not read");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !file.ReadAt(0, bytes.data(), bytes.size())) NotValid();
  return bytes;
}

// A header's first bytes only, enough for the size: probing never reads a whole file.
std::vector<std::uint8_t> ReadHead(const ByteSource& file, std::size_t count) {
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), count));
  std::vector<std::uint8_t> bytes(size);
  if (size > 0 && !file.ReadAt(0, bytes.data(), size)) bytes.clear();
  return bytes;
}

// A WMF's device, unless it is drawn through the screen: the output's own pixels, at 96 per
// inch.
constexpr double kPixelsPerMm = 96 / 25.4;

bool SaneSide(long long side) { return side >= 1 && side <= kMaxMetafileSide; }

// The memory one record's bitmap may take: twice the output raster's, and never less than
// enough for an ordinary photograph however small the picture, nor more than the caller's
// budget. A record asking for more is skipped.
constexpr std::uint64_t kRecordBitmapFloor = 32ull << 20;

ReadLimits RecordBitmapLimits(QSize size, const ReadLimits& limits) {
  ReadLimits record = limits;
  const std::uint64_t output = std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4;
  record.max_raster_bytes =
      std::min(limits.max_raster_bytes, std::max(kRecordBitmapFloor, 2 * output));
  return record;
}

// The reference device's pixels per millimetre; 96 per inch when the header's figures are
// missing or absurd.
QSizeF DevicePixelsPerMm(const EmfHeader& h) {
  constexpr double kDefault = 96 / 25.4;
  auto ratio = [&](double pixels, double mm) {
    if (pixels <= 0 || mm <= 0) return kDefault;
    const double r = pixels / mm;
    return (r >= 0.01 && r <= 1000) ? r : kDefault;
  };
  return QSizeF(ratio(h.device_pixels.width(), h.device_mm.width()),
                ratio(h.device_pixels.height(), h.device_mm.height()));
}

// An EMF's size and the mapping of its reference device onto the output: the frame rectangle
// (0.01 mm) at 96 pixels per inch, or when that is empty or absurd the bounds (device pixels).
struct EmfLayout {
  QSize size;
  QTransform playback;
};

std::optional<EmfLayout> LayoutEmf(const EmfHeader& h) {
  const QSizeF ppmm = DevicePixelsPerMm(h);
  const double frame_w = double(h.frame.right()) - h.frame.left();
  const double frame_h = double(h.frame.bottom()) - h.frame.top();
  const long long w = std::llround(frame_w * 96 / 2540);
  const long long ht = std::llround(frame_h * 96 / 2540);
  if (SaneSide(w) && SaneSide(ht)) {
    const double left = h.frame.left() / 100.0 * ppmm.width();
    const double top = h.frame.top() / 100.0 * ppmm.height();
    const double sx = w / (frame_w / 100.0 * ppmm.width());
    const double sy = ht / (frame_h / 100.0 * ppmm.height());
    return EmfLayout{QSize(int(w), int(ht)), QTransform(sx, 0, 0, sy, -left * sx, -top * sy)};
  }
  const double bounds_w = double(h.bounds.right()) - h.bounds.left() + 1;
  const double bounds_h = double(h.bounds.bottom()) - h.bounds.top() + 1;
  const long long bw = std::llround(bounds_w / ppmm.width() * 96 / 25.4);
  const long long bh = std::llround(bounds_h / ppmm.height() * 96 / 25.4);
  if (!SaneSide(bw) || !SaneSide(bh)) return std::nullopt;
  const double sx = bw / bounds_w;
  const double sy = bh / bounds_h;
  return EmfLayout{QSize(int(bw), int(bh)),
                   QTransform(sx, 0, 0, sy, -h.bounds.left() * sx, -h.bounds.top() * sy)};
}

// A WMF's size, and how its drawing comes onto the output: through the window its header
// implies, mapped onto a viewport of the device, or when the size was measured from the
// drawing, as the file draws it with the measured box's corner moved to the output's.
struct WmfLayout {
  QSize size;
  std::optional<QRect> window;  // logical units
  QSize viewport;               // device pixels, the window's extent on the device
  QSizeF device_pixels_per_mm{kPixelsPerMm, kPixelsPerMm};
  QTransform playback;  // device pixels to output pixels
};

std::optional<WmfLayout> LayoutWmf(Bytes file, const WmfHeader& header, bool measure_drawing,
                                   const ReadLimits& limits) {
  if (header.placeable) {
    // The box in logical units over the units per inch, at 96 pixels per inch.
    if (header.units_per_inch == 0) return std::nullopt;
    const int bw = header.box.right() - header.box.left();
    const int bh = header.box.bottom() - header.box.top();
    const long long w = std::llround(std::abs(bw) * 96.0 / header.units_per_inch);
    const long long h = std::llround(std::abs(bh) * 96.0 / header.units_per_inch);
    if (!SaneSide(w) || !SaneSide(h)) return std::nullopt;
    // As a picture, the GDI draws a placeable WMF through an enhanced metafile recorded for
    // the screen: the box becomes a frame of whole hundredths of a millimetre, the window is
    // mapped onto the whole screen pixels nearest that frame, and the frame is then drawn
    // onto the output. The two roundings move the drawing by a fraction of a pixel.
    const auto screen_pixels = [&](int units, double pixels_per_mm) {
      const double frame =
          std::max(1.0, std::round(std::abs(units) * 2540.0 / header.units_per_inch));  // 0.01 mm
      return frame / 100 * pixels_per_mm;
    };
    const double screen_w = screen_pixels(bw, screen::kPixelsPerMmX);
    const double screen_h = screen_pixels(bh, screen::kPixelsPerMmY);
    WmfLayout layout;
    layout.size = QSize(int(w), int(h));
    layout.window = QRect(header.box.topLeft(), QSize(bw, bh));
    layout.viewport =
        QSize(int(std::max(1.0, std::round(screen_w))), int(std::max(1.0, std::round(screen_h))));
    layout.device_pixels_per_mm = QSizeF(screen::kPixelsPerMmX, screen::kPixelsPerMmY);
    layout.playback = QTransform::fromScale(w / screen_w, h / screen_h);
    return layout;
  }
  // The first window extent, at 96 units per inch: one unit, one pixel.
  if (const std::optional<QSize> ext = FirstWindowExtent(file, header)) {
    const long long w = std::abs(ext->width());
    const long long h = std::abs(ext->height());
    if (!SaneSide(w) || !SaneSide(h)) return std::nullopt;
    WmfLayout layout;
    layout.size = QSize(int(w), int(h));
    layout.window = QRect(QPoint(0, 0), layout.size);
    layout.viewport = layout.size;
    return layout;
  }
  if (!measure_drawing) return std::nullopt;
  // The box of what the file draws, played on the device as it will be drawn: one unit to a
  // pixel, under the file's own mapping records, with the work budget of any playback.
  BoundsSurface bounds;
  {
    GdiDevice device(bounds, BoundsSurface::MeasuringArea(), QSizeF(kPixelsPerMm, kPixelsPerMm),
                     QTransform());
    PlaybackStats ignored;
    PlayWmf(file, header, device, limits, ignored);
  }
  const QRect box = bounds.Bounds();
  if (!SaneSide(box.width()) || !SaneSide(box.height())) return std::nullopt;
  // A measured drawing plays as it was measured, moved by the playback alone, so that its own
  // window origin counts once.
  WmfLayout layout;
  layout.size = box.size();
  layout.playback = QTransform::fromTranslate(-box.left(), -box.top());
  return layout;
}

// Draws into a fresh raster of `size` over opaque white: the QImage paints straight into the
// raster's rows, whose layout (blue, green, red, unused) is Format_RGB32's.
template <typename Play>
Raster Render(QSize size, QSizeF device_pixels_per_mm, const QTransform& playback, Play play,
              const ReadLimits& limits, PlaybackStats& stats) {
  if (std::uint64_t(size.width()) * std::uint64_t(size.height()) > limits.max_metafile_pixels) {
    throw PictureError(PictureFailure::TooLarge, picture_messages::kOutOfMemory,
                       "metafiles are played at " + std::to_string(limits.max_metafile_pixels) +
                           " pixels at the most");
  }
  Raster raster = Raster::Create(size.width(), size.height(), RasterFormat::Bgrx32);
  QImage image(raster.Row(0), size.width(), size.height(), qsizetype(raster.Stride()),
               QImage::Format_RGB32);
  if (image.isNull()) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  image.fill(Qt::white);
  {
    PainterSurface surface(image);
    GdiDevice device(surface, image.rect(), device_pixels_per_mm, playback);
    play(device, RecordBitmapLimits(size, limits));
    device.AddTo(stats);
  }
  return raster;
}

}  // namespace

Raster RenderEmf(const ByteSource& file, const ReadLimits& limits, PlaybackStats* stats) {
  PlaybackStats own;
  PlaybackStats& counted = stats != nullptr ? *stats : own;
  const std::vector<std::uint8_t> bytes = ReadAll(file);
  const Bytes data(bytes.data(), bytes.size());
  const std::optional<EmfHeader> header = ReadEmfHeader(data);
  if (!header) NotValid();
  const std::optional<EmfLayout> layout = LayoutEmf(*header);
  if (!layout) NotValid();
  return Render(
      layout->size, DevicePixelsPerMm(*header), layout->playback,
      [&](GdiDevice& output, const ReadLimits& bitmap_limits) {
        PlayEmf(data, *header, output, bitmap_limits, counted);
      },
      limits, counted);
}

Raster RenderWmf(const ByteSource& file, const ReadLimits& limits, PlaybackStats* stats) {
  PlaybackStats own;
  PlaybackStats& counted = stats != nullptr ? *stats : own;
  const std::vector<std::uint8_t> bytes = ReadAll(file);
  const Bytes data(bytes.data(), bytes.size());
  const std::optional<WmfHeader> header = ReadWmfHeader(data);
  if (!header) NotValid();
  const std::optional<WmfLayout> layout =
      LayoutWmf(data, *header, true, RecordBitmapLimits(QSize(1, 1), limits));
  if (!layout) NotValid();
  // The window that the file's header implies maps onto the device's viewport; the file's own
  // window records then take over, as when Windows plays a metafile into a rectangle.
  return Render(
      layout->size, layout->device_pixels_per_mm, layout->playback,
      [&](GdiDevice& output, const ReadLimits& bitmap_limits) {
        if (layout->window) {
          output.SetMapMode(gdi::kMmAnisotropic);
          output.SetWindowOrg(layout->window->topLeft());
          output.SetWindowExt(layout->window->size());
          output.SetViewportOrg(QPoint(0, 0));
          output.SetViewportExt(layout->viewport);
        }
        PlayWmf(data, *header, output, bitmap_limits, counted);
      },
      limits, counted);
}

Raster RenderEmf(const ByteSource& file) { return RenderEmf(file, ReadLimits{}); }
Raster RenderWmf(const ByteSource& file) { return RenderWmf(file, ReadLimits{}); }

std::optional<QSize> ProbeEmfSize(const ByteSource& file) {
  // Only the header's fixed part is read; when the header record is longer (a description, a
  // pixel format), the part read stands in for the whole record.
  std::vector<std::uint8_t> head = ReadHead(file, 256);
  const Bytes data(head.data(), head.size());
  const std::uint32_t record_size = data.U32(4);
  if (record_size > head.size() && record_size <= file.Size() && head.size() >= 108) {
    const std::uint32_t part_size = std::uint32_t(head.size()) & ~3u;
    for (int i = 0; i < 4; ++i) head[4 + i] = std::uint8_t(part_size >> (8 * i));
  }
  const std::optional<EmfHeader> header = ReadEmfHeader(Bytes(head.data(), head.size()));
  if (!header) return std::nullopt;
  const std::optional<EmfLayout> layout = LayoutEmf(*header);
  if (!layout) return std::nullopt;
  return layout->size;
}

std::optional<QSize> ProbeWmfSize(const ByteSource& file) {
  // The placeable box, or the first window extent: the latter needs the records, which are
  // read as far as that record.
  const std::vector<std::uint8_t> head =
      ReadHead(file, static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 1 << 20)));
  const Bytes data(head.data(), head.size());
  const std::optional<WmfHeader> header = ReadWmfHeader(data);
  if (!header) return std::nullopt;
  const std::optional<WmfLayout> layout = LayoutWmf(data, *header, false, ReadLimits{});
  if (!layout) return std::nullopt;
  return layout->size;
}
