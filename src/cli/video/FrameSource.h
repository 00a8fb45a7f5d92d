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

  // Inputs that can also be read at any offset, from several threads at once: a regular file
  // opened by its path, a block of memory. Standard input and pipes are read only as they come.
  virtual bool ReadsAtOffsets() const { return false; }
  // Where the next byte lies. Only where ReadsAtOffsets().
  virtual std::uint64_t Offset() const { return 0; }
  // Up to `count` bytes from `offset`, leaving the input where it is; fewer at the end, or where
  // a read fails (reading on as it comes then says why). Safe to call from several threads at
  // once. Only where ReadsAtOffsets().
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) const;
  // The input goes on from `offset`. Only where ReadsAtOffsets().
  virtual void SeekTo(std::uint64_t offset);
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

  // Frames read by their place, several at once (a regular file, a block of memory): frame n
  // (from 0) lies where it would if every frame before it were stored as raw frames and
  // ffmpeg's YUV4MPEG2 frames are, the bare samples or "FRAME\n" before them. Whether it does
  // is only known by reading, so ReadFrameAt answers Irregular where it finds anything else
  // (a FRAME line with parameters, a frame cut short), and the caller reads on from there one
  // frame after the other (ContinueFrom), where ReadFrame says what is wrong if anything is.
  bool ReadsFramesAt() const { return input_->ReadsAtOffsets(); }
  enum class FrameAt { Read, End, Irregular };
  // Reads frame `index` into `frame`: Read, End where the input ends just before it, or
  // Irregular. Raises what ReadFrame raises for a sample above the peak. Safe to call from
  // several threads at once; leaves the sequence where it is. Only where ReadsFramesAt().
  FrameAt ReadFrameAt(std::uint64_t index, std::uint8_t* frame) const;
  // The same a part at a time, so that several threads read one frame: part `part` of `parts`
  // of its samples (part 0 with the FRAME line, which tells End) into its place in `frame`,
  // and their highest in `highest`, for CheckFrameHighest once every part is read. A frame is
  // Read when every part is, at End when part 0 is, else Irregular.
  FrameAt ReadFramePartAt(std::uint64_t index, unsigned part, unsigned parts, std::uint8_t* frame,
                          std::uint16_t& highest) const;
  // Raises what ReadFrame raises for frame `index` whose highest sample is `highest`.
  void CheckFrameHighest(std::uint64_t index, std::uint16_t highest) const;
  // The next ReadFrame reads frame `index` (from 0), found where ReadFrameAt looks for it: every
  // frame before it was read by ReadFrameAt. Only where ReadsFramesAt().
  void ContinueFrom(std::uint64_t index);

 protected:
  explicit FrameSource(std::unique_ptr<ByteInput> input) : input_(std::move(input)) {}
  // Where frame 0 lies, and what stands before each frame's samples: called once the header
  // has been read.
  void SetFramesStart(std::string_view frame_header);

  std::unique_ptr<ByteInput> input_;
  VideoGeometry geometry_;
  std::uint64_t frames_ = 0;

 private:
  std::uint64_t first_frame_ = 0;  // its offset in the input
  std::string frame_header_;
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
