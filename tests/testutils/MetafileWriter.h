#pragma once

// Writers of small metafiles for the tests: a header, the records a test names, the end record.
// Records are given as their type and 32-bit (EMF) or 16-bit (WMF) values, laid out as
// Microsoft's documentation lays them out; bytes can be appended for strings and odd fields.

#include <QRect>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "testutils/ByteWriter.h"

namespace testing_metafile {

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) { testutils::PutU16(out, v); }
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) { testutils::PutU32(out, v); }
inline void PutFloat(std::vector<std::uint8_t>& out, float f) { testutils::PutFloat(out, f); }

// An EMF whose reference device has 96 pixels per inch, so that a frame of w × h pixels is
// (0, 0, w × 2540 / 96, h × 2540 / 96) and device pixels are output pixels.
class EmfWriter {
 public:
  // Frame given in pixels at 96 per inch; `handles`: the size of the object table.
  explicit EmfWriter(int width = 48, int height = 48, std::uint16_t handles = 16)
      : handles_(handles) {
    frame_.setCoords(0, 0, int(width * 2540.0 / 96 + 0.5), int(height * 2540.0 / 96 + 0.5));
    bounds_.setCoords(0, 0, width - 1, height - 1);
  }
  EmfWriter& Frame(QRect frame) {
    frame_ = frame;
    return *this;
  }
  EmfWriter& Bounds(QRect bounds) {
    bounds_ = bounds;
    return *this;
  }
  // A record of 32-bit values.
  EmfWriter& Add(std::uint32_t type, std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> payload;
    for (std::int32_t v : values) Put32(payload, std::uint32_t(v));
    return AddBytes(type, payload);
  }
  // A record with its payload as bytes; padded to a multiple of 4.
  EmfWriter& AddBytes(std::uint32_t type, std::vector<std::uint8_t> payload) {
    while (payload.size() % 4) payload.push_back(0);
    Put32(records_, type);
    Put32(records_, std::uint32_t(8 + payload.size()));
    records_.insert(records_.end(), payload.begin(), payload.end());
    ++count_;
    return *this;
  }
  // Bytes appended as they are, for records whose structure a test breaks on purpose.
  EmfWriter& Raw(const std::vector<std::uint8_t>& bytes) {
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  EmfWriter& NoEnd() {
    end_ = false;
    return *this;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> end;
    if (end_) {
      for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(end, v);
    }
    const std::uint32_t headerSize = 108;
    Put32(out, 1);
    Put32(out, headerSize);
    for (int v : {bounds_.left(), bounds_.top(), bounds_.right(), bounds_.bottom(), frame_.left(),
                  frame_.top(), frame_.right(), frame_.bottom()}) {
      Put32(out, std::uint32_t(v));
    }
    Put32(out, 0x464D4520);  // " EMF"
    Put32(out, 0x10000);
    Put32(out, std::uint32_t(headerSize + records_.size() + end.size()));
    Put32(out, count_ + 2);
    Put16(out, handles_);
    Put16(out, 0);
    Put32(out, 0);  // no description
    Put32(out, 0);
    Put32(out, 0);    // no palette
    Put32(out, 960);  // device pixels
    Put32(out, 960);
    Put32(out, 254);  // device millimetres: 96 per inch
    Put32(out, 254);
    Put32(out, 0);  // no pixel format
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 254000);  // micrometres
    Put32(out, 254000);
    out.insert(out.end(), records_.begin(), records_.end());
    out.insert(out.end(), end.begin(), end.end());
    return out;
  }

 private:
  QRect frame_;
  QRect bounds_;
  std::uint16_t handles_;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> records_;
  bool end_ = true;
};

// A WMF, with the placeable header when a box is given.
class WmfWriter {
 public:
  WmfWriter() = default;
  // Placeable: the box in logical units and the units per inch.
  WmfWriter(QRect box, std::uint16_t unitsPerInch)
      : placeable_(true), box_(box), inch_(unitsPerInch) {}

  WmfWriter& Objects(std::uint16_t objects) {
    objects_ = objects;
    return *this;
  }
  // A record of 16-bit parameters, in the order they are stored.
  WmfWriter& Add(std::uint16_t function, std::initializer_list<std::int32_t> params) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t v : params) Put16(bytes, std::uint32_t(v));
    return AddBytes(function, bytes);
  }
  WmfWriter& AddBytes(std::uint16_t function, std::vector<std::uint8_t> params) {
    if (params.size() % 2) params.push_back(0);
    Put32(records_, std::uint32_t(3 + params.size() / 2));
    Put16(records_, function);
    records_.insert(records_.end(), params.begin(), params.end());
    return *this;
  }
  WmfWriter& Raw(const std::vector<std::uint8_t>& bytes) {
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    if (placeable_) {
      Put32(out, 0x9AC6CDD7);
      Put16(out, 0);
      for (int v : {box_.left(), box_.top(), box_.right(), box_.bottom()})
        Put16(out, std::uint32_t(v));
      Put16(out, inch_);
      Put32(out, 0);
      std::uint16_t checksum = 0;
      for (std::size_t i = 0; i < out.size(); i += 2)
        checksum ^= std::uint16_t(out[i] | (out[i + 1] << 8));
      Put16(out, checksum);
    }
    const std::size_t words = (18 + records_.size()) / 2 + 3;
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x300);
    Put32(out, std::uint32_t(words));
    Put16(out, objects_);
    Put32(out, 64);
    Put16(out, 0);
    out.insert(out.end(), records_.begin(), records_.end());
    Put32(out, 3);  // META_EOF: three words, function 0
    Put16(out, 0);
    return out;
  }

 private:
  bool placeable_ = false;
  QRect box_;
  std::uint16_t inch_ = 0;
  std::uint16_t objects_ = 8;
  std::vector<std::uint8_t> records_;
};

// A QRect from left, top, right, bottom.
inline QRect Box(int l, int t, int r, int b) {
  QRect box;
  box.setCoords(l, t, r, b);
  return box;
}

// A 48 x 48 EMF that plays in part, for what the user is told of it: a polyline of 2000
// segments dashed every unit by a 40-pixel pen, whose dashes' caps would cost more than the
// whole picture's work budget (one drawing operation skipped), and an 8000 x 8000 RLE8 bitmap
// of 232 bytes, more than a record of so small a picture may take (one bitmap refused). The
// black rectangle at (44, 44)-(47, 47) after them is drawn.
inline std::vector<std::uint8_t> PartlyDrawnEmf() {
  EmfWriter w;
  w.Add(37, {int(0x80000007)}).Add(37, {int(0x80000004)});  // stock black pen and brush
  // EMR_EXTCREATEPEN: geometric, PS_USERSTYLE, 40 wide, one unit on and one off; selected.
  std::vector<std::uint8_t> pen;
  for (std::uint32_t v : {1u, 0u, 0u, 0u, 0u, 0x10007u, 40u, 0u, 0u, 0u, 2u, 1u, 1u}) {
    Put32(pen, v);
  }
  w.AddBytes(95, pen).Add(37, {1});
  // EMR_POLYLINE16 between opposite corners.
  std::vector<std::uint8_t> line;
  for (int i = 0; i < 4; ++i) Put32(line, 0);
  Put32(line, 2000);
  for (std::uint32_t i = 0; i < 2000; ++i) {
    Put16(line, (i % 2) ? 47 : 0);
    Put16(line, (i % 4) < 2 ? 0 : 47);
  }
  w.AddBytes(87, line).Add(37, {int(0x80000007)});
  // EMR_STRETCHDIBITS of an RLE8 DIB whose stream ends at once ([MS-EMF] 2.3.1.7).
  w.Add(81, {0,  0,   0, 0, 0,          0,  0,  0,        8000,      8000, 80,
             48, 128, 4, 0, 0x00CC0020, 24, 24, 40,       8000,      8000, 0x00080001,
             1,  4,   0, 0, 2,          0,  0,  0xFFFFFF, 0x00000100});
  return w.Add(43, {44, 44, 47, 47}).Bytes();  // EMR_RECTANGLE
}

}  // namespace testing_metafile
