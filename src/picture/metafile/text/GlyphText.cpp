#include "picture/metafile/text/GlyphText.h"

#include <QGlyphRun>
#include <QRawFont>

namespace glyph_text {

namespace {

QList<quint32> Indices(const QString& glyphs) {
  QList<quint32> indices;
  indices.reserve(glyphs.size());
  for (const QChar c : glyphs) indices.append(c.unicode());
  return indices;
}

}  // namespace

std::vector<double> Advances(const QFont& font, const QString& glyphs) {
  const QRawFont raw = QRawFont::fromFont(font);
  std::vector<double> advances(static_cast<std::size_t>(glyphs.size()), 0.0);
  if (!raw.isValid()) return advances;
  const QList<QPointF> found = raw.advancesForGlyphIndexes(Indices(glyphs));
  for (qsizetype i = 0; i < found.size() && i < glyphs.size(); ++i) {
    advances[static_cast<std::size_t>(i)] = found[i].x();
  }
  return advances;
}

void Draw(QPainter& painter, const QFont& font, const QString& glyphs,
          const std::vector<QPointF>& origins) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid() || glyphs.isEmpty()) return;
  // Glyph 0, the face's missing-glyph box, is left out.
  QList<quint32> indices;
  QList<QPointF> positions;
  const QList<quint32> all = Indices(glyphs);
  for (qsizetype i = 0; i < all.size() && std::size_t(i) < origins.size(); ++i) {
    if (all[i] == 0) continue;
    indices.append(all[i]);
    positions.append(origins[std::size_t(i)]);
  }
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(indices);
  run.setPositions(positions);
  painter.drawGlyphRun(QPointF(0, 0), run);
}

}  // namespace glyph_text
