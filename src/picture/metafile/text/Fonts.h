#pragma once

#include <QFont>
#include <QString>
#include <cstdint>

#include "picture/metafile/gdi/GdiTypes.h"

// A font for drawing `spec` with an em of `em_pixels` and, when `width_pixels` > 0, an average
// character width of that many pixels (against the face's average in whole pixels, as the
// GDI's text metrics give it), smoothed as the font's quality asks.
QFont MakeFont(const LogicalFont& spec, int em_pixels, double width_pixels);
