#pragma once

// A test double for the video tests: a block of memory read only as it comes, as standard input
// and pipes are, beside MemoryByteInput, which can also be read at any offset.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/video/FrameSource.h"
#include "testutils/ByteWriter.h"

namespace stream_only_input {

using testutils::Bytes;

// A block of memory read only as it comes, as standard input or a pipe is; what was taken of it
// is counted in `taken`, when given.
class StreamOnly final : public ByteInput {
 public:
  explicit StreamOnly(const Bytes& bytes, std::size_t* taken = nullptr)
      : inner_(MemoryByteInput(bytes.data(), bytes.size())), taken_(taken) {}
  std::size_t Read(std::uint8_t* into, std::size_t count) override {
    const std::size_t got = inner_->Read(into, count);
    if (taken_ != nullptr) *taken_ += got;
    return got;
  }
  int Peek() override { return inner_->Peek(); }
  bool NextBytesAre(std::string_view text) override { return inner_->NextBytesAre(text); }
  std::optional<std::uint64_t> Remaining() const override { return inner_->Remaining(); }

 private:
  std::unique_ptr<ByteInput> inner_;
  std::size_t* taken_;
};

inline const VideoGeometry kRaw420{8, 4, ChromaLayout::Yuv420, 8};

// A sequence as the command line opens it: YUV4MPEG2 by its magic, else raw frames of kRaw420.
inline std::unique_ptr<FrameSource> Open(const Bytes& bytes, bool at_offsets) {
  std::unique_ptr<ByteInput> input = at_offsets ? MemoryByteInput(bytes.data(), bytes.size())
                                                : std::make_unique<StreamOnly>(bytes);
  if (LooksLikeY4m(*input)) return OpenY4m(std::move(input));
  return OpenRawVideo(std::move(input), kRaw420);
}

}  // namespace stream_only_input
