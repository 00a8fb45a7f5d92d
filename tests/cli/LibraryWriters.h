#pragma once

// JPEG and TIFF files of random samples, written by their own libraries for the tests.

#include <jpeglib.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testutils/TempDir.h"

// A JPEG of random smooth colours written by libjpeg-turbo: `components` 1 or 3, baseline or
// progressive.
inline std::vector<std::uint8_t> JpegPicture(int w, int h, int components, bool progressive,
                                             unsigned seed) {
  std::mt19937 random(seed);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(std::size_t(w * components));
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = std::uint8_t(int(i) * 3 + y * 5 + int(random() % 40));
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&info);
  return bytes;
}

struct TiffLayout {
  int samples;
  int bits;
  int photometric;
  std::uint16_t extra;  // EXTRASAMPLES, 0 for none
  int rows_per_strip;
  int compression;
  int planar = PLANARCONFIG_CONTIG;
};

// A TIFF of random samples written by libtiff, chunky, in strips of the layout's rows. A palette
// one gets a grey ramp as its colour map.
inline std::vector<std::uint8_t> TiffPicture(int w, int h, const TiffLayout& layout,
                                             unsigned seed) {
  std::mt19937 random(seed);
  testutils::TempDir dir;
  const std::string path = dir.File("t.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(layout.samples));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(layout.bits));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(layout.photometric));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, std::uint16_t(layout.planar));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.rows_per_strip));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, std::uint16_t(layout.compression));
  if (layout.extra != 0) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &layout.extra);
  std::vector<std::uint16_t> map(3 * 256);
  if (layout.photometric == PHOTOMETRIC_PALETTE) {
    for (std::size_t i = 0; i < 256; ++i)
      map[i] = map[256 + i] = map[512 + i] = std::uint16_t(257 * i);
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  }
  // Chunky: one scanline a row; planar: one a row of each sample in turn.
  const bool planar = layout.planar == PLANARCONFIG_SEPARATE;
  const int planes = planar ? layout.samples : 1;
  std::vector<std::uint8_t> row(std::size_t(w * (planar ? 1 : layout.samples) * layout.bits / 8));
  // JPEG data is written a strip at a time, as that codec wants it.
  const bool by_strip = layout.compression == COMPRESSION_JPEG;
  std::vector<std::uint8_t> strip;
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < h; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(random());
      if (!by_strip) {
        TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane));
        continue;
      }
      strip.insert(strip.end(), row.begin(), row.end());
      if ((y + 1) % layout.rows_per_strip == 0 || y + 1 == h) {
        TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, std::uint32_t(y), std::uint16_t(plane)),
                              strip.data(), tmsize_t(strip.size()));
        strip.clear();
      }
    }
  }
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}
