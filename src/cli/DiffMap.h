#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "measure/DiffMap.h"

// The difference map (measure/DiffMap.h) written as a PNG one row at a time, top row first; the
// PNG's text says what the colours mean.
class DiffMapWriter {
 public:
  // Raises DiffMapError when the file can't be created.
  DiffMapWriter(const std::string& path, std::uint64_t width, std::uint64_t height);
  ~DiffMapWriter();
  DiffMapWriter(const DiffMapWriter&) = delete;
  DiffMapWriter& operator=(const DiffMapWriter&) = delete;

  // The next row, from the luminances of both pictures. Raises DiffMapError when it can't be
  // written.
  void AddRow(const std::uint8_t* reference_lumas, const std::uint8_t* distorted_lumas);
  // The same from the differences |reference - distorted| of the row.
  void AddDifferenceRow(const std::uint8_t* differences);
  // Ends the file; raises DiffMapError when it can't be written in full.
  void Finish();

 private:
  std::string path_;
  std::uint64_t width_;
  std::uint64_t height_;
  std::uint64_t row_ = 0;
  std::FILE* file_ = nullptr;
  struct spng_ctx* png_ = nullptr;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> indices_;
  DiffMapLegend legend_;
};

struct DiffMapError {
  std::string message;
};
