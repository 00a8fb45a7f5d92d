#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "picture/metafile/gdi/GdiSurface.h"

namespace text_layout {
// The outlines of laid-out text's glyphs, in output pixels.
QPainterPath GlyphOutlines(const TextPlacement& text);
}  // namespace text_layout

// Chooses faces and lays text out. Faces are looked up once per logical font and size, and
// kept: a drawing sets the same few fonts thousands of times.
class TextLayout {
 public:
  // The font of `font` at `em` pixels and an average width of `width` pixels (0: the face's
  // own), with its metrics.
  const std::pair<QFont, QFontMetricsF>& Face(const LogicalFont& font, int em, double width);

  // The em in pixels of `font` whose LogFont height came to `pixels` on the output: a
  // negative LogFont height is the em itself, a positive one the cell (ascent plus descent),
  // as [MS-WMF] 2.2.1.2 Font defines.
  int EmFor(const LogicalFont& font, double pixels);

  // The em in output pixels that Lay gives `font` under the mapping `to_output`, at most
  // `max_em`.
  int EmOn(const LogicalFont& font, const QTransform& to_output, double max_em);

  // Lays `run` out in `font` under the mapping `to_output`, from `reference` (output pixels).
  // `max_em`: the largest em drawn, so that a huge font costs no more than a picture-sized
  // one. `rect`: the run's rectangle already in output pixels.
  TextPlacement Lay(const TextRun& run, const LogicalFont& font, std::uint32_t text_align,
                    int char_extra, bool opaque_background, QPointF reference,
                    const QTransform& to_output, double max_em, QRect rect);

 private:
  // What the face depends on: the face name, weight, italic, underline, strike-out, pitch and
  // family, character set, quality, em and width.
  using Key = std::tuple<QString, std::int32_t, bool, bool, bool, std::uint8_t, std::uint8_t,
                         std::uint8_t, int, double>;
  std::map<Key, std::pair<QFont, QFontMetricsF>> faces_;
};
