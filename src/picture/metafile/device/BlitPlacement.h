#pragma once

#include <QRect>
#include <QRegion>
#include <QTransform>
#include <optional>

#include "picture/metafile/gdi/GdiTypes.h"

// Where a bitmap lands on the output: how its source pixels map onto output pixels, and the
// output pixels its destination covers (before any clip region).
struct BlitPlacement {
  QTransform source_to_output;
  QRegion dest_clip;
};

// The placement of `bitmap` through `logical_to_output` on an output of `output` pixels. With
// an axis-aligned mapping the destination's corners go to whole pixels first, as the GDI's
// do; PlgBlt's parallelogram and a turned mapping cover the pixels of the mapped figure by the
// row rule. None when the mapping leaves nothing to draw: a scale of zero, or a source mapped
// far past the device's coordinates, which shows nothing it could draw and whose mask could
// not be mapped there in bounded time.
std::optional<BlitPlacement> PlaceBlit(const BitmapBlit& bitmap,
                                       const QTransform& logical_to_output, const QRect& output);
