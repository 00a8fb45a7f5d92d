#pragma once

#include "ByteSource.h"
#include "Raster.h"

// Decoding of device-independent bitmaps, shared by the bitmap reader, the icon reader and the
// metafile player's bitmap records.
//
// `header` holds the BITMAPINFO: any header version (core, OS/2 2.x, info, V2 to V5) with its
// bit masks and colour table; `bits` holds the pixel data. Raises
// PictureError("Bitmap image is not valid") for a DIB it can't decode, and "Out of memory"
// when the raster can't be had.
Raster DecodeDib(const ByteSource& header, const ByteSource& bits);

// A packed DIB: the BITMAPINFO with the pixel data right behind its colour table (the form of
// the clipboard and of the old-style metafile's DIB records).
Raster DecodePackedDib(const ByteSource& dib);
