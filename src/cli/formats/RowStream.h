#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/dib/DibRows.h"

// A picture read a row at a time and never held: bitmaps (any depth and compression) and PNG
// files that are not interlaced. The rows' colours are those the loaded picture gives.
class RowStream {
 public:
  using RowSink = DibRowDecoder::RowSink;
  virtual ~RowStream() = default;

  virtual std::int64_t Width() const = 0;
  virtual std::int64_t Height() const = 0;
  // The orders it can hand its rows out in, and the one that reads the file front to back.
  virtual bool CanGoDown() const = 0;
  virtual bool CanGoUp() const = 0;
  virtual bool PrefersUp() const = 0;
  // Calls sink(y, colours) once for every row, bottom row first when `bottom_up` (which must
  // be an order it can go in). Raises PictureError for a file found broken on the way.
  virtual void Decode(bool bottom_up, const RowSink& sink) const = 0;
};

// The file as a row stream; nullptr when its format (by content) is not read a row at a time,
// for the caller to load it. Raises PictureError, as loading would, for a file that is of such
// a format but can't be opened or is broken in its header.
std::unique_ptr<RowStream> OpenRowStream(const std::string& path);

// A PNG as a row stream; nullptr for an interlaced one, whose rows come out of order.
std::unique_ptr<RowStream> OpenPngRows(const std::string& path);
