#include "picture/metafile/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainterPath>
#include <QRawFont>

#include "picture/metafile/text/FontChoice.h"
#include "picture/metafile/text/Fonts.h"
#include "picture/metafile/text/GlyphText.h"

const std::pair<QFont, QFontMetricsF>& TextLayout::Face(const LogicalFont& font, int em,
                                                        double width) {
  const Key key{font.face,      font.weight,     font.italic,
                font.underline, font.strike_out, font.pitch_and_family,
                font.char_set,  font.quality,    em,
                width};
  auto it = faces_.find(key);
  if (it == faces_.end()) {
    // Bounded: a file that asks for endless sizes starts over rather than growing without end.
    if (faces_.size() >= 4096) faces_.clear();
    const QFont face = MakeFont(font, em, width);
    it = faces_.emplace(key, std::make_pair(face, QFontMetricsF(face))).first;
  }
  return it->second;
}

int TextLayout::EmFor(const LogicalFont& font, double pixels) {
  pixels = std::isfinite(pixels) ? std::clamp(pixels, 0.0, 1e6) : 0.0;
  if (font.height >= 0) {
    // The cell height: scale by the face's em over its ascent plus descent.
    LogicalFont probe = font;
    probe.height = -100;
    const QFontMetricsF& metrics = Face(probe, 100, 0).second;
    const double cell = metrics.ascent() + metrics.descent();
    if (cell > 0) pixels = pixels * 100 / cell;
  }
  return std::max(1, int(std::lround(pixels)));
}

int TextLayout::EmOn(const LogicalFont& font, const QTransform& t, double max_em) {
  // A height of 0 asks for the default, about 12 points.
  const double scale_y = std::hypot(t.m21(), t.m22());
  const double height_pixels = font.height == 0 ? 16.0 : std::abs(double(font.height)) * scale_y;
  return std::min(EmFor(font, height_pixels), int(std::min(max_em, 1e5)));
}

TextPlacement TextLayout::Lay(const TextRun& text, const LogicalFont& logical,
                              std::uint32_t text_align, int char_extra, bool opaque_background,
                              QPointF reference, const QTransform& t, double max_em, QRect rect) {
  TextPlacement placement;
  const double scale_x = std::hypot(t.m11(), t.m12());
  const double scale_y = std::hypot(t.m21(), t.m22());

  // The font's size in output pixels.
  const int em = EmOn(logical, t, max_em);
  const double width_pixels = std::min(std::abs(double(logical.width)) * scale_x, max_em);
  // Copied: a later lookup may start the cache over.
  const auto [font, metrics] = Face(logical, em, width_pixels);
  placement.font = font;
  placement.em = em;
  // The characters as the chosen face takes them (the Symbol face by its byte codes); glyph
  // indices as they are.
  const bool glyph_indices = (text.options & gdi::kEtoGlyphIndex) != 0;
  placement.glyph_indices = glyph_indices;
  placement.text = glyph_indices ? text.text : font_choice::TextForFace(logical, text.text);
  const QString& chars = placement.text;

  // Advances: the file's own, when it gives them, else the face's.
  const qsizetype n = chars.size();
  std::vector<double> advances(static_cast<std::size_t>(n), 0.0);
  const bool pdy = (text.options & gdi::kEtoPdy) != 0;
  const std::size_t step = pdy ? 2 : 1;
  const bool have_dx = text.dx.size() >= static_cast<std::size_t>(n) * step && n > 0;
  const std::vector<double> glyph_advances =
      glyph_indices && !have_dx ? glyph_text::Advances(font, chars) : std::vector<double>();
  double total = 0;
  for (qsizetype i = 0; i < n; ++i) {
    double a;
    if (have_dx) {
      a = text.dx[static_cast<std::size_t>(i) * step] * scale_x;
    } else {
      a = (glyph_indices ? glyph_advances[static_cast<std::size_t>(i)]
                         : metrics.horizontalAdvance(chars.at(i))) +
          char_extra * scale_x;
    }
    advances[static_cast<std::size_t>(i)] = a;
    total += a;
  }
  placement.advance = total;

  // The baseline's direction: the escapement, counterclockwise in logical space, so that a
  // mapping that turns y upwards turns it too (a chart's upright axis label, 270 degrees in a
  // y-up mapping, reads upwards); turned with the world transform when that rotates. The
  // glyphs themselves are never mirrored. `t` is the whole mapping; its rotation comes from
  // the world transform alone, since the page mapping only scales.
  double angle = -double(logical.escapement) / 10.0;
  if (t.determinant() < 0) angle = -angle;
  if (t.m12() != 0 || t.m21() != 0) angle += std::atan2(t.m12(), t.m11()) * 180 / std::numbers::pi;
  placement.angle = angle;

  double x0 = 0;
  switch (text_align & gdi::kTaHorizontalMask) {
    case gdi::kTaRight:
      x0 = -total;
      break;
    case gdi::kTaCenter:
      x0 = -total / 2;
      break;
    default:
      break;
  }
  double baseline = metrics.ascent();
  switch (text_align & gdi::kTaVerticalMask) {
    case gdi::kTaBottom:
      baseline = -metrics.descent();
      break;
    case gdi::kTaBaseline:
      baseline = 0;
      break;
    default:
      break;
  }

  if ((text.options & gdi::kEtoOpaque) && !rect.isEmpty()) placement.opaque = rect;
  if ((text.options & gdi::kEtoClipped) && !rect.isEmpty()) placement.clip = rect;
  placement.origin = QPointF(std::round(reference.x()), std::round(reference.y()));
  if (opaque_background && n > 0) {
    placement.cell =
        QRectF(x0, baseline - metrics.ascent(), total, metrics.ascent() + metrics.descent());
  }
  if (have_dx || char_extra != 0 || glyph_indices) {
    double x = x0;
    double y = baseline;
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = chars.at(i);
      if (glyph_indices) {
        // One glyph per unit, surrogates or not.
        placement.glyphs.push_back({QPointF(std::round(x), std::round(y)), QString(c)});
      } else if (c.isHighSurrogate() && i + 1 < n) {
        placement.glyphs.push_back({QPointF(std::round(x), std::round(y)), chars.mid(i, 2)});
      } else if (!c.isLowSurrogate()) {
        placement.glyphs.push_back({QPointF(std::round(x), std::round(y)), QString(c)});
      }
      x += advances[static_cast<std::size_t>(i)];
      if (pdy && have_dx) y -= text.dx[static_cast<std::size_t>(i) * 2 + 1] * scale_y;
    }
  } else {
    placement.whole_at = QPointF(std::round(x0), std::round(baseline));
  }
  return placement;
}

namespace text_layout {

QPainterPath GlyphOutlines(const TextPlacement& text) {
  QPainterPath outlines;
  if (text.glyph_indices) {
    const QRawFont raw = QRawFont::fromFont(text.font);
    for (std::size_t i = 0; i < text.glyphs.size() && i < std::size_t(text.text.size()); ++i) {
      const QPointF at = text.glyphs[i].at;
      outlines.addPath(raw.pathForGlyph(text.text[qsizetype(i)].unicode()).translated(at));
    }
  } else if (!text.glyphs.empty()) {
    for (const TextPlacement::Glyph& glyph : text.glyphs) {
      outlines.addText(glyph.at, text.font, glyph.chars);
    }
  } else {
    outlines.addText(text.whole_at, text.font, text.text);
  }
  return QTransform().translate(text.origin.x(), text.origin.y()).rotate(text.angle).map(outlines);
}

}  // namespace text_layout
