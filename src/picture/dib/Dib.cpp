#include "dib/Dib.h"

#include "PictureError.h"

// Placeholder until the DIB decoder lands.
Raster DecodeDib(const ByteSource&, const ByteSource&) {
  throw PictureError(picture_messages::kBitmapNotValid);
}
Raster DecodePackedDib(const ByteSource&) { throw PictureError(picture_messages::kBitmapNotValid); }
