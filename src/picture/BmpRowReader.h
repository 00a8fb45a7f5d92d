#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/ByteSource.h"
#include "picture/ReadLimits.h"
#include "picture/dib/DibRows.h"

// A .bmp file opened to be read a row at a time, never held whole: the headers and colour
// table are read and checked at once, the rows when asked for. Since no raster is made, its
// sides may exceed the holder's 65535, up to what the header can say (2^31 - 1).
class BmpRowReader {
 public:
  // Raises PictureError as Picture::Load does for a .bmp file: "Cannot open file" with the
  // reason, "Bitmap image is not valid", or "Out of memory" when even a few rows of the width
  // would exceed the budget of `limits`.
  explicit BmpRowReader(const std::string& path, const ReadLimits& limits = {});
  ~BmpRowReader();
  BmpRowReader(const BmpRowReader&) = delete;
  BmpRowReader& operator=(const BmpRowReader&) = delete;

  std::int64_t Width() const { return rows_->Header().width; }
  std::int64_t Height() const { return rows_->Header().height; }
  const DibRowDecoder& Rows() const { return *rows_; }

 private:
  FileSource file_;
  std::unique_ptr<SubSource> bits_;
  std::unique_ptr<DibRowDecoder> rows_;
};
