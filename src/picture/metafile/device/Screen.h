#pragma once

// The display pictures are drawn for: a screen of 1024 x 768 pixels at 96 per inch, whose size
// the GDI reports in whole millimetres, 271 x 203, so that its pixels are not quite square.
// Two things the GDI does while drawing a picture depend on it: the isotropic map mode makes
// units equally long on this screen, and a placeable WMF is drawn through an enhanced
// metafile recorded for it.
namespace screen {
constexpr int kWidthPixels = 1024;
constexpr int kHeightPixels = 768;
constexpr int kWidthMm = 271;
constexpr int kHeightMm = 203;
constexpr double kPixelsPerMmX = double(kWidthPixels) / kWidthMm;
constexpr double kPixelsPerMmY = double(kHeightPixels) / kHeightMm;
}  // namespace screen
