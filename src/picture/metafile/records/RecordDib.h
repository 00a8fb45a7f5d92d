#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>

#include "picture/ReadLimits.h"
#include "picture/metafile/records/Bytes.h"

// A bitmap carried by a metafile record, decoded by the DIB decoder the bitmap reader uses.
// Only the part a record draws is converted for painting, so that a record drawing a corner of
// a large DIB costs that corner.
struct RecordDib {
  std::shared_ptr<const QImage> image;  // the part drawn; null when there is nothing to draw
  // The record's source rectangle in the pixels of `image` (it may reach beyond the image,
  // when the record's does beyond the DIB, so that stretching keeps its scale).
  QRect source;
  // The DIB would take more memory than a record may: skipped, and counted by the caller.
  bool refused_for_memory = false;
};

// How a record's source rectangle counts rows: from the top of the picture (the blits and
// pattern brushes), or from the bottom row of a bottom-up DIB (StretchDIBits and
// SetDIBitsToDevice, [MS-EMF] 2.3.1.7).
enum class SourceRows { FromTop, FromBottomOfBottomUp };

// From a BITMAPINFO and separate pixel data (the EMF records), or from a packed DIB (the WMF
// records). `source` is the part the record draws; none asks for the whole DIB (a pattern
// brush). `limits.max_raster_bytes` bounds both the decoded DIB and the part
// converted. A DIB the decoder rejects gives no image, and the record is skipped.
RecordDib DecodeRecordDib(Bytes header, Bytes bits, std::optional<QRect> source, SourceRows rows,
                          const ReadLimits& limits);
RecordDib DecodeRecordPackedDib(Bytes dib, std::optional<QRect> source, SourceRows rows,
                                const ReadLimits& limits);

// A 1-bit DIB decoded with black for its 0 bits and white for its 1 bits, whatever colour
// table it carries.
RecordDib DecodeMonochromeDib(Bytes header, Bytes bits, const ReadLimits& limits);

// What a record's DIB header says before anything is decoded, and what decoding drops.
namespace record_dib {

// The pixels a DIB's header claims (width times height): what decoding it will cost. 0 when
// the header is too short to say.
double Pixels(Bytes header);
// The bytes its decoded raster would take, from the same header; the decoder checks them again.
double RasterBytes(Bytes header);

// Whether the BITMAPINFO `header` (BITMAPCOREHEADER or a later one) has one bit per pixel.
bool IsMonochrome(Bytes header);

// The DIB's own alpha channel put into `rgb` (its decoded colours, top-down: the part of the
// DIB whose top-left pixel is `part_at`): a 32-bit DIB without compression or with bit fields
// keeps its alpha in each pixel's fourth byte, which the colour decoding drops. The colours
// of such a DIB are premultiplied by that alpha, as AlphaBlend's AC_SRC_ALPHA requires. `rgb`
// unchanged for other DIBs.
QImage WithAlpha(const QImage& rgb, QPoint part_at, Bytes header, Bytes bits);

}  // namespace record_dib
