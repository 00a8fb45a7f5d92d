#include "cli/DiffMap.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The cubehelix colour scheme (D. A. Green, "A colour scheme for the display of astronomical
// intensity images", 2011): start 0.5, -1.5 rotations, hue 1, gamma 1. Its brightness rises
// monotonically from black to white.
std::array<std::array<std::uint8_t, 3>, 256> MakeScale() {
  std::array<std::array<std::uint8_t, 3>, 256> scale{};
  constexpr double kPi = 3.14159265358979323846;
  for (int d = 0; d < 256; ++d) {
    const double t = std::log1p(double(std::min(d, 254))) / std::log(255.0);
    const double angle = 2 * kPi * (0.5 / 3 + 1 - 1.5 * t);
    const double amplitude = t * (1 - t) / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    const double rgb[3] = {t + amplitude * (-0.14861 * c + 1.78277 * s),
                           t + amplitude * (-0.29227 * c - 0.90649 * s),
                           t + amplitude * (1.97294 * c)};
    for (int k = 0; k < 3; ++k) {
      scale[std::size_t(d)][std::size_t(k)] =
          std::uint8_t(std::lround(std::clamp(rgb[k], 0.0, 1.0) * 255));
    }
  }
  return scale;
}

const std::array<std::array<std::uint8_t, 3>, 256>& Scale() {
  static const auto scale = MakeScale();
  return scale;
}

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

void DiffMapWriter::ColourOf(int difference, std::uint8_t* rgb) {
  const auto& entry = Scale()[std::size_t(std::clamp(difference, 0, 255))];
  std::memcpy(rgb, entry.data(), 3);
}

DiffMapWriter::DiffMapWriter(const std::string& path, std::uint64_t width, std::uint64_t height)
    : path_(path), width_(width), height_(height), rgb_(std::size_t(3 * width)) {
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
  static char legend[] =
      "Luminance difference d of each pixel, coloured by log(1 + d) / log(255) on the "
      "cubehelix scale: black where the pictures agree; the bar at the bottom right runs from "
      "d = 0 (left) to d = 254 (right).";
  text.type = SPNG_TEXT;
  text.length = std::strlen(legend);
  text.text = legend;
  if (png_ == nullptr || spng_set_png_file(png_, file_) != 0 || spng_set_ihdr(png_, &ihdr) != 0 ||
      spng_set_text(png_, &text, 1) != 0 ||
      spng_encode_image(png_, nullptr, 0, SPNG_FMT_PNG,
                        SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    throw DiffMapError{path + ": the difference map can't be written"};
  }
  if (width >= 64 && height >= 32) {
    legend_width_ = std::min<std::uint64_t>(256, width / 4);
    const std::uint64_t legend_height = std::max<std::uint64_t>(6, height / 32);
    legend_left_ = width - legend_width_ - 2;
    legend_top_ = height - legend_height - 2;
  }
}

DiffMapWriter::~DiffMapWriter() {
  if (png_ != nullptr) spng_ctx_free(png_);
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void DiffMapWriter::AddRow(const std::uint8_t* reference_lumas,
                           const std::uint8_t* distorted_lumas) {
  differences_.resize(std::size_t(width_));
  for (std::uint64_t x = 0; x < width_; ++x) {
    differences_[x] = std::uint8_t(std::abs(int{reference_lumas[x]} - int{distorted_lumas[x]}));
  }
  AddDifferenceRow(differences_.data());
}

void DiffMapWriter::AddDifferenceRow(const std::uint8_t* differences) {
  const auto& scale = Scale();
  for (std::uint64_t x = 0; x < width_; ++x) {
    std::memcpy(rgb_.data() + 3 * x, scale[differences[x]].data(), 3);
  }
  if (legend_width_ != 0 && row_ >= legend_top_ && row_ < height_ - 1) {
    // A white frame one pixel wide around the bar.
    const bool frame = row_ == legend_top_ || row_ == height_ - 2;
    for (std::uint64_t i = 0; i < legend_width_ + 2; ++i) {
      std::uint8_t* p = rgb_.data() + 3 * (legend_left_ - 1 + i);
      if (frame || i == 0 || i == legend_width_ + 1) {
        std::memset(p, 255, 3);
      } else {
        ColourOf(int((i - 1) * 254 / std::max<std::uint64_t>(1, legend_width_ - 1)), p);
      }
    }
  }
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
