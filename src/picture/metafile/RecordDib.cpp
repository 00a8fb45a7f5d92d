#include "picture/metafile/RecordDib.h"

#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

namespace {

// The sign of the DIB's height: BITMAPCOREHEADER (12 bytes) holds it in 16 bits, the later
// headers in 32 ([MS-WMF] 2.2.2.2, 2.2.2.3).
bool IsBottomUp(Bytes header) {
  const std::uint32_t size = header.U32(0);
  if (size == 12) return header.I16(6) > 0;
  return header.I32(8) > 0;
}

RecordDib ToImage(const Raster& raster, bool bottomUp) {
  RecordDib dib;
  dib.bottomUp = bottomUp;
  if (raster.Width() > 0 && raster.Height() > 0) {
    dib.image =
        std::make_shared<const QImage>(raster.Region(QRect(0, 0, raster.Width(), raster.Height())));
  }
  return dib;
}

}  // namespace

RecordDib DecodeRecordDib(Bytes header, Bytes bits) {
  if (header.Size() < 12) return {};
  try {
    const MemorySource headerSource(header.Data(), header.Size());
    const MemorySource bitsSource(bits.Data(), bits.Size());
    return ToImage(DecodeDib(headerSource, bitsSource), IsBottomUp(header));
  } catch (const PictureError&) {
    return {};
  }
}

RecordDib DecodeRecordPackedDib(Bytes dib) {
  if (dib.Size() < 12) return {};
  try {
    const MemorySource source(dib.Data(), dib.Size());
    return ToImage(DecodePackedDib(source), IsBottomUp(dib));
  } catch (const PictureError&) {
    return {};
  }
}
