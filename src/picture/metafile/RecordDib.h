#pragma once

#include <QImage>
#include <memory>

#include "picture/metafile/Bytes.h"

// A bitmap carried by a metafile record, decoded by the DIB decoder the bitmap reader uses.
struct RecordDib {
  std::shared_ptr<const QImage> image;  // null when the DIB can't be decoded
  bool bottomUp = false;                // rows stored bottom-up: source y counts from the bottom
};

// From a BITMAPINFO and separate pixel data (the EMF records), or from a packed DIB (the WMF
// records). A DIB the decoder rejects gives no image, and the record is skipped.
RecordDib DecodeRecordDib(Bytes header, Bytes bits);
RecordDib DecodeRecordPackedDib(Bytes dib);
