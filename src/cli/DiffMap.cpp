#include "cli/DiffMap.h"

#include <spng.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "write failed"; }

}  // namespace

DiffMapWriter::DiffMapWriter(const std::string& path, std::uint64_t width, std::uint64_t height)
    : path_(path),
      width_(width),
      height_(height),
      rgb_(std::size_t(3 * width)),
      indices_(std::size_t(width)),
      legend_(DiffMapLegendFor(width, height)) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) throw DiffMapError{path + ": Cannot create file: " + Reason(errno)};
  png_ = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_ihdr ihdr{
      std::uint32_t(width), std::uint32_t(height), 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_text text{};
  std::strcpy(text.keyword, "Comment");
  // libspng takes the text as writable, though it only reads it.
  static std::string description = kDiffMapDescription;
  text.type = SPNG_TEXT;
  text.length = description.size();
  text.text = description.data();
  if (png_ == nullptr || spng_set_png_file(png_, file_) != 0 || spng_set_ihdr(png_, &ihdr) != 0 ||
      spng_set_text(png_, &text, 1) != 0 ||
      spng_encode_image(png_, nullptr, 0, SPNG_FMT_PNG,
                        SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    throw DiffMapError{path + ": the difference map can't be written"};
  }
}

DiffMapWriter::~DiffMapWriter() {
  if (png_ != nullptr) spng_ctx_free(png_);
  if (file_ != nullptr) std::fclose(file_);
}

void DiffMapWriter::AddRow(const std::uint8_t* reference_lumas,
                           const std::uint8_t* distorted_lumas) {
  DifferencesOf(reference_lumas, distorted_lumas, width_, indices_.data());
  AddDifferenceRow(indices_.data());
}

void DiffMapWriter::AddDifferenceRow(const std::uint8_t* differences) {
  DrawDiffMapRow(differences, width_, height_, row_, legend_, indices_.data());
  ColourDiffMapRow(indices_.data(), width_, rgb_.data());
  ++row_;
  const int result = spng_encode_row(png_, rgb_.data(), rgb_.size());
  if (result != 0 && !(result == SPNG_EOI && row_ == height_)) {
    throw DiffMapError{path_ + ": the difference map can't be written: " +
                       (std::ferror(file_) ? Reason(errno) : spng_strerror(result))};
  }
}

void DiffMapWriter::Finish() {
  spng_ctx_free(png_);
  png_ = nullptr;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed || row_ != height_) {
    throw DiffMapError{path_ + ": the difference map can't be written: " + Reason(error)};
  }
}
