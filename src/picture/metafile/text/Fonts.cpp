#include "picture/metafile/text/Fonts.h"

#include "picture/metafile/text/FontChoice.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// The face's 'gasp' table, read once a face and style: reading it loads the font file.
QByteArray GaspOf(const QFont& font) {
  static std::mutex mutex;
  static std::map<std::tuple<QString, int, bool>, QByteArray> tables;
  auto key = std::make_tuple(font.families().value(0), int(font.weight()), font.italic());
  const std::lock_guard lock(mutex);
  auto it = tables.find(key);
  if (it == tables.end()) {
    // Bounded by the faces a system has; a file can only choose among them.
    if (tables.size() >= 256) tables.clear();
    it = tables.emplace(std::move(key), QRawFont::fromFont(font).fontTable("gasp")).first;
  }
  return it->second;
}

}  // namespace

QFont MakeFont(const LogicalFont& spec, int em_pixels, double width_pixels) {
  QFont font;
  font.setFamilies({font_choice::FaceFor(spec)});
  font.setPixelSize(std::max(1, em_pixels));
  // LogFont weights are the 100 to 900 scale Qt uses too; 0 means the default.
  const int weight = spec.weight <= 0 ? 400 : std::clamp(spec.weight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  font.setStrikeOut(spec.strike_out);
  font.setKerning(false);
  // No fallback to other faces for characters the face lacks: looking for one can load every
  // font on the system, and the GDI draws such characters from the chosen face too.
  const bool smoothed =
      font_choice::SmoothsText(spec.quality, font_choice::GaspAllowsGrey(GaspOf(font), em_pixels));
  font.setStyleStrategy(QFont::StyleStrategy(font_choice::TextSmoothing(smoothed) |
                                             QFont::PreferOutline | QFont::NoFontMerging));
  // Smoothed glyphs keep their outlines' proportions; aliased ones are fitted to the grid by
  // the face's own hints.
  font.setHintingPreference(smoothed ? QFont::PreferNoHinting : QFont::PreferFullHinting);
  if (width_pixels > 0) {
    // lfWidth is matched against the face's average character width as the GDI reports it,
    // TEXTMETRIC's tmAveCharWidth: a whole number of device pixels, the OS/2 table's
    // xAvgCharWidth at this em, rounded.
    const double natural = std::round(QFontMetricsF(font).averageCharWidth());
    if (natural > 0) {
      font.setStretch(std::clamp(int(std::lround(100 * width_pixels / natural)), 1, 4000));
    }
  }
  return font;
}
