#pragma once

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <vector>

// Text given as glyph indices of the font's face (ExtTextOut with ETO_GLYPH_INDEX, [MS-EMF]
// 2.3.5.8 and 2.2.5 EmrText): each UTF-16 unit is a glyph number, drawn as that glyph of the
// face the font resolves to, never looked up as a character.
namespace glyph_text {

// The advance of each glyph in pixels, from the face's own metrics.
std::vector<double> Advances(const QFont& font, const QString& glyphs);

// Draws each glyph with its origin (on the baseline) at the matching point of `origins`, in
// the painter's pen colour.
void Draw(QPainter& painter, const QFont& font, const QString& glyphs,
          const std::vector<QPointF>& origins);

}  // namespace glyph_text
