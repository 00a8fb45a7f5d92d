#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Video frames, read one at a time from a YUV4MPEG2 stream or from raw planar YUV, from a file
// or from standard input. A frame is its planes one after the other (Y, then U and V unless the
// sequence is grey), each row after row, one byte a sample at 8 bits and two (little-endian)
// above; that is the layout of both file formats, so a frame is read as it is stored.

enum class ChromaLayout { Yuv420, Yuv422, Yuv444, Grey };

struct VideoGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChromaLayout chroma = ChromaLayout::Yuv420;
  int bits = 8;  // 8 to 16

  int Planes() const { return chroma == ChromaLayout::Grey ? 1 : 3; }
  std::uint64_t PlaneWidth(int plane) const;
  std::uint64_t PlaneHeight(int plane) const;
  std::uint64_t PlaneSamples(int plane) const { return PlaneWidth(plane) * PlaneHeight(plane); }
  int BytesPerSample() const { return bits > 8 ? 2 : 1; }
  std::uint64_t PlaneBytes(int plane) const { return PlaneSamples(plane) * BytesPerSample(); }
  std::uint64_t FrameBytes() const;
  std::uint32_t Peak() const { return (1u << bits) - 1; }
  // As FFmpeg names pixel formats: yuv420p, yuv422p10le, gray, gray10le...
  std::string Name() const;
  bool operator==(const VideoGeometry&) const = default;
};

// The geometry --pixel-format names (yuv420p, yuv422p, yuv444p, gray and their 10-bit
// little-endian forms, yuv420p10le...) with the given size; nothing for an unknown name.
std::optional<VideoGeometry> GeometryOfPixelFormat(std::string_view name, std::uint32_t width,
                                                   std::uint32_t height);

// The largest frame read (an 8K frame of 4:4:4 at 16 bits takes 190 MiB): a header that claims
// more is refused before anything is claimed.
inline constexpr std::uint64_t kLargestFrameBytes = std::uint64_t(256) << 20;

// Bytes from a file descriptor, a memory block (the fuzzer's input) or standard input, with
// what remains when that is known (a regular file, a block), so that a frame the input is too
// short for is refused before its buffer is claimed.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to `count` bytes; fewer only at the end of the input.
  virtual std::size_t Read(std::uint8_t* into, std::size_t count) = 0;
  // The next byte without taking it, or -1 at the end.
  virtual int Peek() = 0;
  // Whether the next bytes are `text`, without taking them (at most 16 bytes).
  virtual bool NextBytesAre(std::string_view text) = 0;
  virtual std::optional<std::uint64_t> Remaining() const = 0;
};

// The file, or standard input for "-". Raises PictureError(CannotOpen) with the system's reason.
std::unique_ptr<ByteInput> OpenByteInput(const std::string& path);
// A block of memory, which must outlive the input.
std::unique_ptr<ByteInput> MemoryByteInput(const std::uint8_t* data, std::size_t size);

// A sequence of frames of one geometry.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  const VideoGeometry& Geometry() const { return geometry_; }
  // Reads the next frame into `frame` (FrameBytes of it). False at the end of the sequence,
  // where no byte of another frame follows. Raises PictureError(NotValid) naming the frame
  // (counted from 1) for a frame cut short, a frame header that is not one, or a sample above
  // the peak.
  virtual bool ReadFrame(std::uint8_t* frame) = 0;
  // How many frames were read whole.
  std::uint64_t FramesRead() const { return frames_; }
  // Whether a frame may follow: false when the input's length is known (a file, a block of
  // memory) and nothing remains. Refuses, as ReadFrame would, a frame longer than what
  // remains. So no buffer is claimed for a frame that a short file's header only claims.
  bool FrameMayFollow() const;

 protected:
  explicit FrameSource(std::unique_ptr<ByteInput> input) : input_(std::move(input)) {}
  std::unique_ptr<ByteInput> input_;
  VideoGeometry geometry_;
  std::uint64_t frames_ = 0;
};

// Whether the input starts as a YUV4MPEG2 stream does: "YUV4MPEG2 ".
bool LooksLikeY4m(ByteInput& input);

// A YUV4MPEG2 stream: its header is read here. Raises PictureError(NotValid) for a header that
// is not valid or a colour space not read (4:1:1, alpha), TooLarge for a frame beyond
// kLargestFrameBytes or a side beyond 65535.
std::unique_ptr<FrameSource> OpenY4m(std::unique_ptr<ByteInput> input);

// Raw planar frames of the given geometry, back to back.
std::unique_ptr<FrameSource> OpenRawVideo(std::unique_ptr<ByteInput> input,
                                          const VideoGeometry& geometry);
