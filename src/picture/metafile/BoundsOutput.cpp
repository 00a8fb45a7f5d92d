#include "picture/metafile/BoundsOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void BoundsOutput::TextOut(const TextRun& text) {
  // The box of the text in its font, with the logical units taken as pixels.
  const int height = font_.height == 0 ? 16 : std::abs(font_.height);
  const int em = std::min(text_layout_.EmFor(font_, height), 1 << 14);
  const QFontMetricsF metrics = text_layout_.Face(font_, em, 0).second;
  const double width = std::min(metrics.horizontalAdvance(text.text), 1e6);
  Add(text.reference);
  Add(text.reference + QPoint(int(std::ceil(width)), int(std::ceil(metrics.height()))));
}
