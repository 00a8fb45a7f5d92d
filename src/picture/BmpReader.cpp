#include "BmpReader.h"

#include "PictureError.h"

// Placeholder until the DIB decoder lands.
Raster ReadBmp(const ByteSource&) { throw PictureError(picture_messages::kBitmapNotValid); }
std::optional<QSize> ProbeBmpSize(const ByteSource&) { return std::nullopt; }
