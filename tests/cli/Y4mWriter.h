#pragma once

// The video tests' writers of sequences: YUV4MPEG2 streams, raw frames back to back,
// little-endian 16-bit samples and frames of random samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/video/FrameSource.h"
#include "testutils/ByteWriter.h"

namespace y4m_writer {

using testutils::Bytes;

// A YUV4MPEG2 stream: the header's parameters after the magic, then each frame after its FRAME
// line (without its '\n'), as `line_of` gives it for the frame's index from 0.
inline Bytes Y4mWithLines(const std::string& parameters, const std::vector<Bytes>& frames,
                          const std::function<std::string(std::size_t)>& line_of) {
  const std::string header = "YUV4MPEG2 " + parameters + "\n";
  Bytes bytes(header.begin(), header.end());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string line = line_of(i) + "\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.insert(bytes.end(), frames[i].begin(), frames[i].end());
  }
  return bytes;
}

// The same with one FRAME line for every frame.
inline Bytes Y4m(const std::string& parameters, const std::vector<Bytes>& frames,
                 const std::string& frame = "FRAME") {
  return Y4mWithLines(parameters, frames, [&](std::size_t) { return frame; });
}

inline Bytes Concat(const std::vector<Bytes>& frames) {
  Bytes bytes;
  for (const Bytes& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
  return bytes;
}

// FRAME lines for Y4mWithLines: frame 7's (index 6) as given, the others plain.
inline std::function<std::string(std::size_t)> SeventhFrameLine(const std::string& line) {
  return [line](std::size_t i) { return i == 6 ? line : std::string("FRAME"); };
}

// The first `size` bytes.
inline Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Little-endian 16-bit samples.
inline Bytes Words(const std::vector<int>& samples) {
  Bytes bytes;
  for (const int s : samples) bytes.insert(bytes.end(), {std::uint8_t(s), std::uint8_t(s >> 8)});
  return bytes;
}

// Frames of random samples up to the peak, each pair a few levels apart.
struct FramePairs {
  std::vector<Bytes> reference, distorted;
};
inline FramePairs RandomFrames(const VideoGeometry& geometry, std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  const std::uint32_t peak = geometry.Peak();
  const std::uint64_t samples = geometry.FrameBytes() / geometry.BytesPerSample();
  FramePairs pairs;
  for (std::size_t f = 0; f < count; ++f) {
    std::vector<int> a(samples), b(samples);
    for (std::uint64_t i = 0; i < samples; ++i) {
      a[i] = int(random() % (peak + 1));
      const int shift = int(random() % 7) - 3;
      b[i] = f % 5 == 2 ? a[i] : std::clamp(a[i] + shift * int(f % 3), 0, int(peak));
    }
    if (geometry.bits == 8) {
      pairs.reference.emplace_back(a.begin(), a.end());
      pairs.distorted.emplace_back(b.begin(), b.end());
    } else {
      pairs.reference.push_back(Words(a));
      pairs.distorted.push_back(Words(b));
    }
  }
  return pairs;
}

}  // namespace y4m_writer
