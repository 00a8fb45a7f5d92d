#include "cli/video/FrameSource.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/VectorClones.h"
#include "picture/PictureError.h"

std::uint64_t VideoGeometry::PlaneWidth(int plane) const {
  if (plane == 0 || chroma == ChromaLayout::Yuv444) return width;
  return (std::uint64_t(width) + 1) / 2;  // an odd width's last chroma sample covers one pixel
}

std::uint64_t VideoGeometry::PlaneHeight(int plane) const {
  if (plane == 0 || chroma != ChromaLayout::Yuv420) return height;
  return (std::uint64_t(height) + 1) / 2;
}

std::uint64_t VideoGeometry::FrameBytes() const {
  std::uint64_t bytes = 0;
  for (int plane = 0; plane < Planes(); ++plane) bytes += PlaneBytes(plane);
  return bytes;
}

std::string VideoGeometry::Name() const {
  std::string name = chroma == ChromaLayout::Grey     ? "gray"
                     : chroma == ChromaLayout::Yuv420 ? "yuv420p"
                     : chroma == ChromaLayout::Yuv422 ? "yuv422p"
                                                      : "yuv444p";
  if (bits > 8) name += std::to_string(bits) + "le";
  return name;
}

std::optional<VideoGeometry> GeometryOfPixelFormat(std::string_view name, std::uint32_t width,
                                                   std::uint32_t height) {
  const struct {
    const char* name;
    ChromaLayout chroma;
    int bits;
  } kFormats[] = {
      {"yuv420p", ChromaLayout::Yuv420, 8},      {"yuv422p", ChromaLayout::Yuv422, 8},
      {"yuv444p", ChromaLayout::Yuv444, 8},      {"gray", ChromaLayout::Grey, 8},
      {"yuv420p10le", ChromaLayout::Yuv420, 10}, {"yuv422p10le", ChromaLayout::Yuv422, 10},
      {"yuv444p10le", ChromaLayout::Yuv444, 10}, {"gray10le", ChromaLayout::Grey, 10},
  };
  for (const auto& format : kFormats) {
    if (name == format.name) return VideoGeometry{width, height, format.chroma, format.bits};
  }
  return std::nullopt;
}

namespace {

PictureError NotValid(const std::string& message) {
  return PictureError(PictureFailure::NotValid, message);
}

class FdInput final : public ByteInput {
 public:
  FdInput(int fd, bool owned) : fd_(fd), owned_(owned), buffer_(kBufferBytes) {
    struct stat info;
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
      const off_t at = ::lseek(fd_, 0, SEEK_CUR);
      if (at >= 0 && at <= info.st_size) {
        remaining_ = std::uint64_t(info.st_size - at);
        offset_ = std::uint64_t(at);
        // Standard input stays a stream even when it is a file: the shell may share its offset.
        at_offsets_ = owned_;
      }
    }
  }
  ~FdInput() override {
    if (owned_) ::close(fd_);
  }

  std::size_t Read(std::uint8_t* into, std::size_t count) override {
    std::size_t done = std::min(count, end_ - start_);
    std::memcpy(into, buffer_.data() + start_, done);
    start_ += done;
    // What the buffer lacks is read straight into place when it is large.
    while (done < count) {
      if (count - done >= buffer_.size()) {
        const std::size_t got = ReadSome(into + done, count - done);
        if (got == 0) break;
        done += got;
      } else {
        if (!Fill()) break;
        const std::size_t more = std::min(count - done, end_ - start_);
        std::memcpy(into + done, buffer_.data() + start_, more);
        start_ += more;
        done += more;
      }
    }
    if (remaining_) *remaining_ -= std::min<std::uint64_t>(*remaining_, done);
    offset_ += done;
    return done;
  }

  int Peek() override {
    if (start_ == end_ && !Fill()) return -1;
    return buffer_[start_];
  }

  bool NextBytesAre(std::string_view text) override {
    // What is buffered moves to the front, and more is read behind it, until there is enough.
    if (end_ - start_ < text.size()) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
      while (end_ < text.size()) {
        const std::size_t got = ReadSome(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0) return false;
        end_ += got;
      }
    }
    return std::memcmp(buffer_.data() + start_, text.data(), text.size()) == 0;
  }

  std::optional<std::uint64_t> Remaining() const override { return remaining_; }

  bool ReadsAtOffsets() const override { return at_offsets_; }
  std::uint64_t Offset() const override { return offset_; }

  // A read that fails stops short: the frame is then read on as it comes, which says why.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) const override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, into + done, count - done, off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += std::size_t(got);
    }
    return done;
  }

  void SeekTo(std::uint64_t offset) override {
    start_ = end_ = 0;
    offset_ = offset;
    struct stat info;
    if (::lseek(fd_, off_t(offset), SEEK_SET) < 0 || ::fstat(fd_, &info) != 0) {
      throw NotValid(std::string("Read error: ") + std::strerror(errno));
    }
    remaining_ = std::uint64_t(info.st_size) - std::min<std::uint64_t>(offset, info.st_size);
  }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 16;

  bool Fill() {
    start_ = 0;
    end_ = ReadSome(buffer_.data(), buffer_.size());
    return end_ != 0;
  }

  std::size_t ReadSome(std::uint8_t* into, std::size_t count) {
    for (;;) {
      const ssize_t got = ::read(fd_, into, count);
      if (got >= 0) return std::size_t(got);
      if (errno == EINTR) continue;
      throw NotValid(std::string("Read error: ") + std::strerror(errno));
    }
  }

  int fd_;
  bool owned_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0, end_ = 0;
  std::optional<std::uint64_t> remaining_;
  std::uint64_t offset_ = 0;  // of the next byte Read gives, for a regular file
  bool at_offsets_ = false;
};

class MemoryInput final : public ByteInput {
 public:
  MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(std::uint8_t* into, std::size_t count) override {
    const std::size_t done = std::min(count, size_ - at_);
    if (done != 0) std::memcpy(into, data_ + at_, done);
    at_ += done;
    return done;
  }
  int Peek() override { return at_ < size_ ? data_[at_] : -1; }
  bool NextBytesAre(std::string_view text) override {
    return size_ - at_ >= text.size() && std::memcmp(data_ + at_, text.data(), text.size()) == 0;
  }
  std::optional<std::uint64_t> Remaining() const override { return size_ - at_; }

  bool ReadsAtOffsets() const override { return true; }
  std::uint64_t Offset() const override { return at_; }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) const override {
    if (offset >= size_) return 0;
    const std::size_t done = std::min<std::uint64_t>(count, size_ - offset);
    std::memcpy(into, data_ + offset, done);
    return done;
  }
  void SeekTo(std::uint64_t offset) override { at_ = std::min<std::uint64_t>(offset, size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::string_view kY4mMagic = "YUV4MPEG2";
// A frame's line as ffmpeg writes every one, without parameters.
constexpr std::string_view kPlainFrameLine = "FRAME\n";
// A header or FRAME line longer than this is not one.
constexpr std::size_t kLongestLine = 4096;

// One line up to its '\n' (not kept); nothing at the very end of the input. A line cut off by
// the end, or longer than kLongestLine, is refused.
std::optional<std::string> ReadLine(ByteInput& input, const std::string& what) {
  std::string line;
  for (;;) {
    const int c = input.Peek();
    if (c < 0) {
      if (line.empty()) return std::nullopt;
      throw NotValid(what + " is cut short");
    }
    std::uint8_t byte;
    input.Read(&byte, 1);
    if (byte == '\n') return line;
    if (line.size() == kLongestLine) throw NotValid(what + " is too long");
    line.push_back(char(byte));
  }
}

std::string FrameName(std::uint64_t number) { return "frame " + std::to_string(number); }

// The samples of a frame above 8 bits must not exceed the peak: a 10-bit file with a sample of
// 1024 or more is not valid, as a netpbm sample above its maxval is not.
ZT_VECTOR_CLONES
std::uint16_t HighestSample(const std::uint8_t* samples, std::uint64_t count) {
  std::uint16_t highest = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto sample = std::uint16_t(samples[2 * i] | (samples[2 * i + 1] << 8));
    highest = std::max(highest, sample);
  }
  return highest;
}

// Whether a frame's samples can be above the peak, and are checked.
bool SamplesChecked(const VideoGeometry& geometry) {
  return geometry.bits != 8 && geometry.bits != 16;
}

void CheckHighestSample(const VideoGeometry& geometry, std::uint16_t highest,
                        std::uint64_t number) {
  if (highest > geometry.Peak()) {
    throw NotValid(FrameName(number) + ": a sample of " + std::to_string(highest) + " is above " +
                   std::to_string(geometry.Peak()) + ", the peak of " +
                   std::to_string(geometry.bits) + " bits");
  }
}

void CheckSamples(const VideoGeometry& geometry, const std::uint8_t* frame, std::uint64_t number) {
  if (!SamplesChecked(geometry)) return;
  CheckHighestSample(geometry, HighestSample(frame, geometry.FrameBytes() / 2), number);
}

// Reads a frame's planes, refusing one the input is too short for before reading it where the
// input's length is known.
void ReadFrameBytes(ByteInput& input, const VideoGeometry& geometry, std::uint8_t* frame,
                    std::uint64_t number) {
  const std::uint64_t bytes = geometry.FrameBytes();
  const std::optional<std::uint64_t> remaining = input.Remaining();
  if (remaining && *remaining < bytes) {
    throw NotValid(FrameName(number) + " is cut short: " + std::to_string(*remaining) + " of " +
                   std::to_string(bytes) + " bytes");
  }
  const std::size_t got = input.Read(frame, std::size_t(bytes));
  if (got != bytes) {
    throw NotValid(FrameName(number) + " is cut short: " + std::to_string(got) + " of " +
                   std::to_string(bytes) + " bytes");
  }
  CheckSamples(geometry, frame, number);
}

void CheckFrameSize(const VideoGeometry& geometry) {
  if (geometry.width == 0 || geometry.height == 0) throw NotValid("a side of 0 pixels");
  if (geometry.width > 65535 || geometry.height > 65535) {
    throw PictureError(PictureFailure::TooLarge, "Video frame too large",
                       "sides of at most 65535 pixels");
  }
  if (geometry.FrameBytes() > kLargestFrameBytes) {
    throw PictureError(PictureFailure::TooLarge, "Video frame too large",
                       "frames of at most 256 MiB");
  }
}

// Y4M's colour spaces: 420jpeg, 420paldv, 420mpeg2 and 420 (chroma sitings do not change the
// samples), 422, 444, mono, each with pN for N bits (monoN for grey).
std::optional<std::pair<ChromaLayout, int>> ColourSpace(std::string_view value) {
  if (value == "420jpeg" || value == "420paldv" || value == "420mpeg2" || value == "420") {
    return std::pair{ChromaLayout::Yuv420, 8};
  }
  const struct {
    std::string_view prefix;
    ChromaLayout chroma;
  } kBases[] = {{"420p", ChromaLayout::Yuv420},
                {"422p", ChromaLayout::Yuv422},
                {"444p", ChromaLayout::Yuv444},
                {"mono", ChromaLayout::Grey}};
  if (value == "422") return std::pair{ChromaLayout::Yuv422, 8};
  if (value == "444") return std::pair{ChromaLayout::Yuv444, 8};
  if (value == "mono") return std::pair{ChromaLayout::Grey, 8};
  for (const auto& base : kBases) {
    if (value.substr(0, base.prefix.size()) != base.prefix) continue;
    const std::string_view digits = value.substr(base.prefix.size());
    int bits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (error == std::errc() && end == digits.data() + digits.size() && bits >= 9 && bits <= 16 &&
        digits[0] != '0') {
      return std::pair{base.chroma, bits};
    }
  }
  return std::nullopt;
}

// A positive decimal number of at most 9 digits, the whole of `text`.
std::optional<std::uint32_t> Dimension(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty() || text.size() > 9 || text[0] == '0') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits on single spaces; an empty token (two spaces, a trailing space) is kept as such.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  for (;;) {
    const std::size_t space = line.find(' ');
    tokens.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return tokens;
    line.remove_prefix(space + 1);
  }
}

class Y4mSource final : public FrameSource {
 public:
  explicit Y4mSource(std::unique_ptr<ByteInput> input) : FrameSource(std::move(input)) {
    const std::optional<std::string> header = ReadLine(*input_, "YUV4MPEG2 header");
    if (!header) throw NotValid("not a YUV4MPEG2 stream");
    const std::vector<std::string_view> tokens = Tokens(*header);
    if (tokens[0] != kY4mMagic) throw NotValid("not a YUV4MPEG2 stream");
    bool width = false, height = false;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const std::string_view token = tokens[i];
      if (token.empty()) throw NotValid("YUV4MPEG2 header: an empty parameter");
      const std::string_view value = token.substr(1);
      switch (token[0]) {
        case 'W':
        case 'H': {
          const std::optional<std::uint32_t> side = Dimension(value);
          if (!side) throw NotValid("YUV4MPEG2 header: not a size: " + std::string(token));
          (token[0] == 'W' ? geometry_.width : geometry_.height) = *side;
          (token[0] == 'W' ? width : height) = true;
          break;
        }
        case 'C': {
          const auto space = ColourSpace(value);
          if (!space) {
            throw NotValid("YUV4MPEG2 header: colour space " + std::string(value) +
                           " is not read (420, 422, 444 and mono, 8 to 16 bits, are)");
          }
          geometry_.chroma = space->first;
          geometry_.bits = space->second;
          break;
        }
        case 'F':  // frame rate, interlacing, pixel aspect: they do not change the samples
        case 'I':
        case 'A':
        case 'X':  // an application's own
          break;
        default:
          throw NotValid("YUV4MPEG2 header: unknown parameter " + std::string(token));
      }
    }
    if (!width || !height) throw NotValid("YUV4MPEG2 header: no W or no H");
    CheckFrameSize(geometry_);
    SetFramesStart(kPlainFrameLine);
  }

  bool ReadFrame(std::uint8_t* frame) override {
    const std::uint64_t number = frames_ + 1;
    const std::optional<std::string> line = ReadLine(*input_, FrameName(number) + "'s header");
    if (!line) return false;
    const std::vector<std::string_view> tokens = Tokens(*line);
    if (tokens[0] != "FRAME") throw NotValid(FrameName(number) + ": no FRAME header");
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      // A frame may carry its own interlacing and an application's parameters; anything else
      // would say something about the frame we can't follow.
      if (tokens[i].empty() || (tokens[i][0] != 'I' && tokens[i][0] != 'X')) {
        throw NotValid(FrameName(number) + ": unknown FRAME parameter " + std::string(tokens[i]));
      }
    }
    ReadFrameBytes(*input_, geometry_, frame, number);
    frames_ = number;
    return true;
  }
};

class RawSource final : public FrameSource {
 public:
  RawSource(std::unique_ptr<ByteInput> input, const VideoGeometry& geometry)
      : FrameSource(std::move(input)) {
    geometry_ = geometry;
    CheckFrameSize(geometry_);
    SetFramesStart("");
  }

  bool ReadFrame(std::uint8_t* frame) override {
    if (input_->Peek() < 0) return false;
    const std::uint64_t number = frames_ + 1;
    ReadFrameBytes(*input_, geometry_, frame, number);
    frames_ = number;
    return true;
  }
};

}  // namespace

bool FrameSource::FrameMayFollow() const {
  const std::optional<std::uint64_t> remaining = input_->Remaining();
  const std::uint64_t bytes = geometry_.FrameBytes();
  if (remaining && *remaining == 0) return false;
  if (remaining && *remaining < bytes) {
    throw NotValid(FrameName(frames_ + 1) + " is cut short: " + std::to_string(*remaining) +
                   " of " + std::to_string(bytes) + " bytes");
  }
  return true;
}

void FrameSource::SetFramesStart(std::string_view frame_header) {
  if (input_->ReadsAtOffsets()) first_frame_ = input_->Offset();
  frame_header_ = frame_header;
}

FrameSource::FrameAt FrameSource::ReadFrameAt(std::uint64_t index, std::uint8_t* frame) const {
  std::uint16_t highest = 0;
  const FrameAt at = ReadFramePartAt(index, 0, 1, frame, highest);
  if (at == FrameAt::Read) CheckFrameHighest(index, highest);
  return at;
}

FrameSource::FrameAt FrameSource::ReadFramePartAt(std::uint64_t index, unsigned part,
                                                  unsigned parts, std::uint8_t* frame,
                                                  std::uint16_t& highest) const {
  const std::uint64_t bytes = geometry_.FrameBytes();
  std::uint64_t at = first_frame_ + index * (frame_header_.size() + bytes);
  if (!frame_header_.empty()) {
    if (part == 0) {
      std::uint8_t header[kPlainFrameLine.size()];
      const std::size_t got = input_->ReadAt(at, header, frame_header_.size());
      if (got == 0) return FrameAt::End;
      if (got != frame_header_.size() || std::memcmp(header, frame_header_.data(), got) != 0) {
        return FrameAt::Irregular;
      }
    }
    at += frame_header_.size();
  }
  // Parts cut between samples, a sample at least, so that part 0 tells a raw sequence's end;
  // parts beyond the samples' number read nothing.
  const std::uint64_t size = std::uint64_t(geometry_.BytesPerSample());
  const std::uint64_t samples = bytes / size;
  const std::uint64_t cuts = std::min<std::uint64_t>(parts, samples);
  if (part >= cuts) return FrameAt::Read;
  const std::uint64_t begin = samples * part / cuts * size;
  const std::uint64_t length = samples * (part + 1) / cuts * size - begin;
  const std::size_t got = input_->ReadAt(at + begin, frame + begin, std::size_t(length));
  if (got == 0 && part == 0 && frame_header_.empty()) return FrameAt::End;
  if (got != length) return FrameAt::Irregular;
  highest = SamplesChecked(geometry_) ? HighestSample(frame + begin, length / 2) : 0;
  return FrameAt::Read;
}

void FrameSource::CheckFrameHighest(std::uint64_t index, std::uint16_t highest) const {
  CheckHighestSample(geometry_, highest, index + 1);
}

void FrameSource::ContinueFrom(std::uint64_t index) {
  input_->SeekTo(first_frame_ + index * (frame_header_.size() + geometry_.FrameBytes()));
  frames_ = index;
}

std::size_t ByteInput::ReadAt(std::uint64_t, std::uint8_t*, std::size_t) const { return 0; }
void ByteInput::SeekTo(std::uint64_t) {}

std::unique_ptr<ByteInput> OpenByteInput(const std::string& path) {
  if (path == "-") return std::make_unique<FdInput>(STDIN_FILENO, false);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw PictureError(PictureFailure::CannotOpen, picture_messages::CannotOpen(path),
                       std::strerror(errno));
  }
  return std::make_unique<FdInput>(fd, true);
}

std::unique_ptr<ByteInput> MemoryByteInput(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<MemoryInput>(data, size);
}

bool LooksLikeY4m(ByteInput& input) {
  // The whole of the magic and its space: raw frames may well start with a 'Y' (89).
  return input.NextBytesAre("YUV4MPEG2 ");
}

std::unique_ptr<FrameSource> OpenY4m(std::unique_ptr<ByteInput> input) {
  return std::make_unique<Y4mSource>(std::move(input));
}

std::unique_ptr<FrameSource> OpenRawVideo(std::unique_ptr<ByteInput> input,
                                          const VideoGeometry& geometry) {
  return std::make_unique<RawSource>(std::move(input), geometry);
}
