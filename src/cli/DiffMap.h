#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A picture of where two pictures differ, written as a PNG one row at a time, top row first:
// each pixel's luminance difference d (0 to 254) on a perceptually ordered colour map (the
// cubehelix scheme, whose brightness grows steadily from black to white), placed by
// log(1 + d) / log(255) so that differences of a few levels still show; equal pixels are black.
// A legend of the scale, a bar from d = 0 on its left to d = 254 on its right framed in white,
// covers the bottom-right corner of pictures at least 64 x 32; the PNG's text says the same.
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

  // The colour (red, green, blue) of a difference.
  static void ColourOf(int difference, std::uint8_t* rgb);

 private:
  std::string path_;
  std::string temporary_;  // where the map is written until Finish renames it; empty for none
  std::uint64_t width_;
  std::uint64_t height_;
  std::uint64_t row_ = 0;
  std::FILE* file_ = nullptr;
  struct spng_ctx* png_ = nullptr;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> differences_;
  std::uint64_t legend_left_ = 0, legend_top_ = 0, legend_width_ = 0;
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
