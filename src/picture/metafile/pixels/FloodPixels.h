#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <cstddef>

// The pixels a flood fill reaches ([MS-WMF] 2.3.5.4 META_EXTFLOODFILL): from a start pixel,
// stepping up, down, left and right, through pixels of a colour (FLOODFILLSURFACE) or through
// pixels not of it (FLOODFILLBORDER).
namespace flood_pixels {

// The pixels of `image` (RGB32) reached from `start` whose colour (0xRRGGBB) is `key` (`same`
// true) or is not (false), as one rectangle a row span; empty when `start` is outside the
// image or not itself one of them, or when the area would take more than `max_spans`
// rectangles.
QRegion Area(const QImage& image, QPoint start, QRgb key, bool same, std::size_t max_spans);

}  // namespace flood_pixels
