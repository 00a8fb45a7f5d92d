#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "measure/DiffMap.h"

// The difference map (measure/DiffMap.h) written as a PNG one row at a time, top row first; the
// PNG's text says what the colours mean.
// The map is written under a temporary name in its folder and renamed to its own only when
// complete, so that a run that fails leaves no half-written map (and an older map at that name
// stays as it was until replaced); the temporary file is removed when the writer is destroyed
// unfinished. A name that exists and is no regular file (a device, a pipe) is written directly.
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
  std::string temporary_;  // where the map is written until Finish renames it; empty for none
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

// Why a map at `path` must not be written: it is the same file as `reference` or `distorted`
// (by device and inode, so a second name, a link or a relative path is caught too), and would
// replace the picture being measured. nullopt when it is neither, or does not exist yet.
std::optional<std::string> DiffMapReplacesInput(const std::string& path,
                                                const std::string& reference,
                                                const std::string& distorted);
