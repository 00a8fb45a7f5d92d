#include "WorstMetafiles.h"

#include <cstring>

#include "testutils/ByteWriter.h"
#include "testutils/MetafileWriter.h"

namespace worst_metafiles {

namespace {

using Bytes = std::vector<std::uint8_t>;
using testutils::PutU16;
using testutils::PutU32;

constexpr std::size_t kMaxFile = 16u << 20;

// An EMF of `side` × `side` pixels at 96 per inch, written by the tests' writer, whose records
// are added by type and payload; Size() is the file's length so far, which a case grows to
// the largest file.
class Emf {
 public:
  explicit Emf(int side) : writer_(side, side) {}
  Emf& Add(std::uint32_t type, const Bytes& payload) {
    writer_.AddBytes(type, payload);
    records_ += 8 + (payload.size() + 3) / 4 * 4;
    return *this;
  }
  Emf& Add(std::uint32_t type, std::initializer_list<std::uint32_t> values) {
    Bytes payload;
    for (std::uint32_t v : values) PutU32(payload, v);
    return Add(type, payload);
  }
  // The header, the records and the end record.
  std::size_t Size() const { return 108 + records_ + 20; }
  Bytes Finish() const { return writer_.Bytes(); }

 private:
  testing_metafile::EmfWriter writer_;
  std::size_t records_ = 0;
};

// A placeable WMF ([MS-WMF] 2.3.2.3) of `side` × `side` logical units at 96 per inch, or with
// no side, a WMF with neither that header nor a window, whose size is measured from what it
// draws (a second playback).
class Wmf {
 public:
  Wmf() = default;
  explicit Wmf(int side) : writer_(testing_metafile::Box(0, 0, side, side), 96), placeable_(true) {}
  Wmf& Add(std::uint16_t function, const Bytes& params) {
    writer_.AddBytes(function, params);
    records_ += 6 + (params.size() + 1) / 2 * 2;
    return *this;
  }
  // The placeable header, the header, the records and the end record.
  std::size_t Size() const { return (placeable_ ? 22 : 0) + 18 + records_ + 6; }
  Bytes Finish() const { return writer_.Bytes(); }

 private:
  testing_metafile::WmfWriter writer_;
  bool placeable_ = false;
  std::size_t records_ = 0;
};

constexpr int kSide = 2048;
constexpr std::uint32_t kBlackPen = 0x80000007;
constexpr std::uint32_t kBlackBrush = 0x80000004;

Emf BlackEmf(int side = kSide) {
  Emf emf(side);
  emf.Add(37, {kBlackPen}).Add(37, {kBlackBrush});
  return emf;
}

// Points from one corner to the opposite, back and forth: every segment crosses the picture.
Bytes PointsRecord(std::uint32_t count, bool small, int side, bool vertical = false) {
  Bytes p;
  for (int i = 0; i < 4; ++i) PutU32(p, 0);
  PutU32(p, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t x = (i % 2) ? std::uint32_t(side - 1) : 0;
    std::uint32_t y = (i % 4) < 2 ? 0 : std::uint32_t(side - 1);
    if (vertical) {
      x = (i * 7) % std::uint32_t(side);
      y = (i % 2) ? std::uint32_t(side - 1) : 0;
    }
    if (small) {
      PutU16(p, x);
      PutU16(p, y);
    } else {
      PutU32(p, x);
      PutU32(p, y);
    }
  }
  return p;
}

// A META_POLYLINE's count and points, corner to corner and back as PointsRecord's.
Bytes WmfZigZag(std::uint16_t count) {
  Bytes points;
  PutU16(points, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    PutU16(points, (i % 2) ? kSide - 1 : 0);
    PutU16(points, (i % 4) < 2 ? 0 : kSide - 1);
  }
  return points;
}

Bytes EmfPolyline(std::uint32_t type, std::uint32_t count, bool small, bool vertical = false) {
  return BlackEmf().Add(type, PointsRecord(count, small, kSide, vertical)).Finish();
}

// META_CREATEFONTINDIRECT of an Arial `height` pixels high into slot 0, selected.
Wmf& HugeFont(Wmf& wmf, std::int16_t height) {
  Bytes p;
  for (std::int16_t v : {std::int16_t(-height), std::int16_t(0), std::int16_t(0), std::int16_t(0),
                         std::int16_t(400)}) {
    PutU16(p, std::uint16_t(v));
  }
  for (int i = 0; i < 8; ++i) p.push_back(0);
  for (const char c : {'A', 'r', 'i', 'a', 'l'}) p.push_back(std::uint8_t(c));
  while (p.size() < 50) p.push_back(0);
  wmf.Add(0x02FB, p);
  return wmf.Add(0x012D, {0, 0});
}

// META_TEXTOUT of one character at (x, y).
Bytes WmfText(std::uint16_t x, std::uint16_t y, char c) {
  Bytes p;
  PutU16(p, 1);
  p.push_back(std::uint8_t(c));
  p.push_back(0);
  PutU16(p, y);
  PutU16(p, x);
  return p;
}

// EMR_EXTCREATEFONTINDIRECTW of a font `height` pixels high in slot 1, selected.
Emf& HugeFont(Emf& emf, std::uint32_t height) {
  Bytes p;
  PutU32(p, 1);
  for (std::uint32_t v : {0u - height, 0u, 0u, 0u, 400u}) PutU32(p, v);
  for (int i = 0; i < 8 + 64; ++i) p.push_back(0);
  emf.Add(82, p);
  return emf.Add(37, {1});
}

// EMR_EXTTEXTOUTW of `count` characters, ETO_NO_RECT, no advances.
Bytes Text(std::uint32_t count, std::uint16_t first) {
  Bytes p;
  for (std::uint32_t v : {0u, 0u, 0u, 0u, 1u, 0x3F800000u, 0x3F800000u, 100u, 1500u, count, 76u,
                          0x100u, 0u, 0u, 0u, 0u, 0u}) {
    PutU32(p, v);
  }
  for (std::uint32_t i = 0; i < count; ++i) PutU16(p, std::uint16_t(first + i % 26));
  while (p.size() % 4) p.push_back(0);
  return p;
}

Bytes ClipRects(std::uint32_t count, std::uint32_t mode, int side) {
  Bytes p;
  PutU32(p, 32 + 16 * count);
  PutU32(p, mode);
  for (std::uint32_t v :
       {32u, 1u, count, 16 * count, 0u, 0u, std::uint32_t(side), std::uint32_t(side)}) {
    PutU32(p, v);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t x = (i * 7919u) % std::uint32_t(side - 2);
    const std::uint32_t y = (i * 104729u) % std::uint32_t(side - 2);
    for (std::uint32_t v : {x, y, x + 2, y + 2}) PutU32(p, v);
  }
  return p;
}

// EMR_STRETCHDIBITS of a `side` × `side` RLE8 DIB whose stream ends at once, stretched over
// the picture.
Bytes RleDib(std::uint32_t side, int picture) {
  Bytes p;
  for (std::uint32_t v : {0u,
                          0u,
                          0u,
                          0u,
                          0u,
                          0u,
                          0u,
                          0u,
                          side,
                          side,
                          80u,
                          48u,
                          128u,
                          4u,
                          0u,
                          0x00CC0020u,
                          std::uint32_t(picture),
                          std::uint32_t(picture),
                          40u,
                          side,
                          side,
                          0x00080001u,
                          1u,
                          4u,
                          0u,
                          0u,
                          2u,
                          0u,
                          0u,
                          0xFFFFFFu,
                          0x00000100u}) {
    PutU32(p, v);
  }
  return p;
}

template <typename AddOne>
Bytes RepeatEmf(Emf emf, AddOne add) {
  while (emf.Size() < kMaxFile - 4096) add(emf);
  return emf.Finish();
}

}  // namespace

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  // Strokes: a million 32-bit points, four million 16-bit ones, a dashed and a wide pen.
  cases.push_back({"emf-polyline-1M", true, [] { return EmfPolyline(4, 1000000, false); }});
  cases.push_back({"emf-polyline16-4M", true, [] { return EmfPolyline(87, 4000000, true); }});
  cases.push_back({"emf-polybezier16-4M", true, [] { return EmfPolyline(85, 3999997, true); }});
  // Curves as wide as the logical space drawn a few pixels across: flattened in logical
  // units, each takes as many points as the GDI's flattening allows.
  cases.push_back({"emf-polybezier16-tiny-scale", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(17, {8})             // EMR_SETMAPMODE: MM_ANISOTROPIC
                         .Add(9, {32767, 32767})  // EMR_SETWINDOWEXTEX
                         .Add(11, {4, 4});        // EMR_SETVIEWPORTEXTEX
                     const Bytes points = PointsRecord(3001, true, 32767);
                     return RepeatEmf(emf, [&points](Emf& e) { e.Add(85, points); });
                   }});
  cases.push_back({"emf-dashed-polyline16-1M", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(38, {1, 1, 0, 0, 0}).Add(37, {1});  // PS_DASH, cosmetic
                     return emf.Add(87, PointsRecord(1000000, true, kSide)).Finish();
                   }});
  cases.push_back({"emf-wide-pen-polyline16-1M", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(38, {1, 0, 500, 0, 0}).Add(37, {1});  // 500 pixels wide
                     return emf.Add(87, PointsRecord(1000000, true, kSide)).Finish();
                   }});
  // A wide geometric pen dashed every logical unit: each dash a figure with round caps.
  cases.push_back({"emf-finely-dashed-wide-pen", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(95, {1, 0, 0, 0, 0, 0x10007, 400, 0, 0, 0, 2, 1, 1}).Add(37, {1});
                     const Bytes points = PointsRecord(2000, true, kSide);
                     return RepeatEmf(emf, [&points](Emf& e) { e.Add(87, points); });
                   }});
  // A 2-pixel pen laid band by band: each record just within what is laid that way.
  cases.push_back({"emf-2px-pen-polylines16", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(38, {1, 0, 2, 0, 0}).Add(37, {1});
                     const Bytes points = PointsRecord(2000, true, kSide);
                     return RepeatEmf(emf, [&points](Emf& e) { e.Add(87, points); });
                   }});
  // One-pixel lines drawn point by point: under a clip of many rectangles, and under R2_XORPEN.
  cases.push_back({"emf-clipped-polylines16", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(75, ClipRects(1000, 5, kSide));  // RGN_COPY
                     const Bytes points = PointsRecord(16000, true, kSide);
                     return RepeatEmf(emf, [&points](Emf& e) { e.Add(87, points); });
                   }});
  cases.push_back({"emf-xor-polylines16", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(20, {7});  // EMR_SETROP2: R2_XORPEN
                     const Bytes points = PointsRecord(16000, true, kSide);
                     return RepeatEmf(emf, [&points](Emf& e) { e.Add(87, points); });
                   }});
  cases.push_back({"wmf-polyline-65535", false, [] {
                     Wmf wmf(kSide);
                     return wmf.Add(0x0325, WmfZigZag(65535)).Finish();
                   }});
  cases.push_back({"wmf-polylines", false, [] {
                     Wmf wmf(kSide);
                     const Bytes points = WmfZigZag(16000);
                     while (wmf.Size() < kMaxFile - points.size() - 16) wmf.Add(0x0325, points);
                     return wmf.Finish();
                   }});
  // Without a size of their own, these play twice: once to measure what they draw.
  cases.push_back({"wmf-measured-polylines", false, [] {
                     Wmf wmf;
                     const Bytes points = WmfZigZag(16000);
                     while (wmf.Size() < kMaxFile - points.size() - 16) wmf.Add(0x0325, points);
                     return wmf.Finish();
                   }});
  cases.push_back({"wmf-measured-text-3000px", false, [] {
                     Wmf wmf;
                     HugeFont(wmf, 3000);
                     for (std::uint32_t i = 0; wmf.Size() < kMaxFile - 64; ++i) {
                       wmf.Add(0x0521,
                               WmfText(std::uint16_t((i * 7919u) % kSide),
                                       std::uint16_t((i * 104729u) % kSide), char('A' + i % 26)));
                     }
                     return wmf.Finish();
                   }});
  // Fills: a polygon whose edges all span the picture, and full-picture shapes.
  cases.push_back({"emf-polygon16-4M", true, [] { return EmfPolyline(86, 4000000, true, true); }});
  // Polygons filled row by row, each just within the edge crossings that is done for: two
  // thousand edges down the picture, a thousand spans on every row.
  cases.push_back({"emf-polygons16-row-spans", true, [] {
                     const Bytes points = PointsRecord(2000, true, kSide, true);
                     return RepeatEmf(BlackEmf(), [&points](Emf& e) { e.Add(86, points); });
                   }});
  cases.push_back(
      {"emf-hatched-polygons16-row-spans", true, [] {
         Emf emf = BlackEmf();
         emf.Add(39, {1, 2, 0, 5}).Add(37, {1});  // EMR_CREATEBRUSHINDIRECT: HS_DIAGCROSS
         const Bytes points = PointsRecord(2000, true, kSide, true);
         return RepeatEmf(emf, [&points](Emf& e) { e.Add(86, points); });
       }});
  cases.push_back({"emf-rectangles", true, [] {
                     return RepeatEmf(BlackEmf(), [](Emf& e) {
                       e.Add(43, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)});
                     });
                   }});
  cases.push_back({"emf-ellipses", true, [] {
                     return RepeatEmf(BlackEmf(), [](Emf& e) {
                       e.Add(42, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)});
                     });
                   }});
  cases.push_back(
      {"emf-hatched-ellipses", true, [] {
         Emf emf = BlackEmf();
         emf.Add(39, {1, 2, 0, 5}).Add(37, {1});  // EMR_CREATEBRUSHINDIRECT: HS_DIAGCROSS
         return RepeatEmf(emf, [](Emf& e) {
           e.Add(42, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)});
         });
       }});
  cases.push_back({"emf-wide-pen-ellipses", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(38, {1, 0, 500, 0, 0}).Add(37, {1});  // 500 pixels wide
                     return RepeatEmf(emf, [](Emf& e) {
                       e.Add(42, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)});
                     });
                   }});
  // Ellipses traced step by step whatever part of them shows: the largest traced, around the
  // picture, and ones filling it with about the widest pen laid along their trace step by
  // step.
  cases.push_back({"emf-huge-ellipses-around", true, [] {
                     return RepeatEmf(BlackEmf(), [](Emf& e) {
                       e.Add(42, {std::uint32_t(-60000), std::uint32_t(-60000), 65000, 65000});
                     });
                   }});
  cases.push_back({"emf-80px-pen-ellipses", true, [] {
                     Emf emf = BlackEmf();
                     emf.Add(38, {1, 0, 80, 0, 0}).Add(37, {1});
                     return RepeatEmf(emf, [](Emf& e) {
                       e.Add(42, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)});
                     });
                   }});
  // Flood fills up to a colour the picture lacks: each reaches every pixel.
  cases.push_back({"emf-flood-fills", true, [] {
                     return RepeatEmf(BlackEmf(), [](Emf& e) { e.Add(53, {1, 1, 0x123456, 0}); });
                   }});
  cases.push_back({"emf-nothing-largest-picture", true, [] { return BlackEmf(11585).Finish(); }});
  cases.push_back({"emf-rectangles-largest-picture", true, [] {
                     const int side = 11585;  // 2^27 pixels, the most a picture may have
                     return RepeatEmf(BlackEmf(side), [side](Emf& e) {
                       e.Add(43, {0, 0, std::uint32_t(side), std::uint32_t(side)});
                     });
                   }});
  // Text: glyphs of a 3000-pixel face, many to a record and one to a record.
  cases.push_back({"emf-text-20000-glyphs-3000px", true, [] {
                     Emf emf = BlackEmf();
                     HugeFont(emf, 3000);
                     return emf.Add(84, Text(20000, 'A')).Finish();
                   }});
  cases.push_back({"emf-text-records-3000px", true, [] {
                     Emf emf = BlackEmf();
                     HugeFont(emf, 3000);
                     std::uint16_t c = 0;
                     return RepeatEmf(emf, [&c](Emf& e) { e.Add(84, Text(1, 'A' + c++ % 26)); });
                   }});
  // Clipping: a region of a million rectangles, and many regions combined.
  cases.push_back({"emf-clip-region-128k-rects", true, [] {
                     return BlackEmf()
                         .Add(75, ClipRects(128000, 5, kSide))
                         .Add(43, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)})
                         .Finish();
                   }});
  cases.push_back({"emf-clip-region-1M-rects", true,
                   [] { return BlackEmf().Add(75, ClipRects(1000000, 5, kSide)).Finish(); }});
  cases.push_back({"emf-clip-regions-xor-128k-rects", true, [] {
                     return RepeatEmf(BlackEmf(), [](Emf& e) {
                       e.Add(75, ClipRects(128000, 3, kSide));
                       e.Add(43, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)});
                     });
                   }});
  cases.push_back(
      {"emf-clip-path-polygon-1M", true, [] {
         Emf emf = BlackEmf();
         emf.Add(59, Bytes{});
         emf.Add(86, PointsRecord(1000000, true, kSide, true));
         emf.Add(60, Bytes{});
         emf.Add(67, {1});
         return emf.Add(43, {0, 0, std::uint32_t(kSide), std::uint32_t(kSide)}).Finish();
       }});
  // Bitmaps: DIBs of a few bytes claiming huge sizes, refused or decoded record after record.
  cases.push_back({"emf-rle-dib-65535", true, [] {
                     return RepeatEmf(BlackEmf(256), [](Emf& e) { e.Add(81, RleDib(65535, 256)); });
                   }});
  cases.push_back({"emf-rle-dib-8000", true, [] {
                     return RepeatEmf(BlackEmf(256), [](Emf& e) { e.Add(81, RleDib(8000, 256)); });
                   }});
  cases.push_back({"emf-rle-dib-2800", true, [] {
                     return RepeatEmf(BlackEmf(256), [](Emf& e) { e.Add(81, RleDib(2800, 256)); });
                   }});
  return cases;
}

}  // namespace worst_metafiles
