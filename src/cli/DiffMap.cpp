#include "cli/DiffMap.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "write failed"; }

// A new file beside `path`, hidden and named so that no two writers of this process or of
// another meet: its descriptor, or -1 with errno set. Created with the usual mode, so that the
// map ends with the permissions a plain new file would have.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path target(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about a chain of + here.
    std::string name = ".";
    name.append(target.filename().string()).append(".");
    name.append(std::to_string(::getpid())).append("-");
    name.append(std::to_string(counter++)).append(".part");
    temporary = (target.parent_path() / name).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

DiffMapWriter::DiffMapWriter(const std::string& path, std::uint64_t width, std::uint64_t height)
    : path_(path),
      width_(width),
      height_(height),
      rgb_(std::size_t(3 * width)),
      indices_(std::size_t(width)),
      legend_(DiffMapLegendFor(width, height)) {
  struct stat existing {};
  int fd = -1;
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    throw DiffMapError{path + ": Cannot create file: " + Reason(EISDIR)};
  } else if (exists && !S_ISREG(existing.st_mode)) {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  } else {
    fd = CreateTemporaryBeside(path, temporary_);
    if (fd < 0) temporary_.clear();
  }
  if (fd < 0) throw DiffMapError{path + ": Cannot create file: " + Reason(errno)};
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    throw DiffMapError{path + ": Cannot create file: " + Reason(error)};
  }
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
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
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
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      throw DiffMapError{path_ + ": the difference map can't be written: " + Reason(errno)};
    }
    temporary_.clear();
  }
}

std::optional<std::string> DiffMapReplacesInput(const std::string& path,
                                                const std::string& reference,
                                                const std::string& distorted) {
  struct stat map {};
  if (::stat(path.c_str(), &map) != 0) return std::nullopt;
  for (const std::string* input : {&reference, &distorted}) {
    if (SameFile(map, *input)) {
      return path + ": is the picture " + *input +
             ": a difference map is never written over a picture it measures";
    }
  }
  return std::nullopt;
}
