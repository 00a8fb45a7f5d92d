// Frames read by their places, from any thread, held to the same sequence read in turn: the
// frames found where they were looked for, where the sequence is not as assumed, and reading on
// in turn from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StreamOnlyInput.h"
#include "Y4mWriter.h"
#include "cli/video/FrameSource.h"
#include "picture/PictureError.h"

using namespace stream_only_input;
using namespace y4m_writer;

namespace {

// What reading a sequence in turn gives, frame by frame: the frame's bytes, "error: " and the
// message, or "end".
std::vector<std::string> InTurn(FrameSource& source) {
  std::vector<std::string> frames;
  std::vector<std::uint8_t> frame(source.Geometry().FrameBytes());
  for (;;) {
    try {
      if (!source.ReadFrame(frame.data())) {
        frames.push_back("end");
        return frames;
      }
      frames.emplace_back(frame.begin(), frame.end());
    } catch (const PictureError& error) {
      frames.push_back(std::string("error: ") + error.what());
      return frames;
    }
  }
}

// What reading frame `index` at its place gives, read whole or in `parts` parts (the last
// first, as threads may take them): as InTurn has it, "end", or "irregular".
std::string ReadAt(const FrameSource& source, std::uint64_t index, unsigned parts = 0) {
  std::vector<std::uint8_t> frame(source.Geometry().FrameBytes());
  try {
    FrameSource::FrameAt at = FrameSource::FrameAt::Read;
    if (parts == 0) {
      at = source.ReadFrameAt(index, frame.data());
    } else {
      std::uint16_t highest = 0;
      bool end = false, irregular = false;
      for (unsigned part = parts; part-- > 0;) {
        std::uint16_t part_highest = 0;
        const FrameSource::FrameAt got =
            source.ReadFramePartAt(index, part, parts, frame.data(), part_highest);
        end = end || (part == 0 && got == FrameSource::FrameAt::End);
        irregular = irregular || got == FrameSource::FrameAt::Irregular;
        highest = std::max(highest, part_highest);
      }
      at = end         ? FrameSource::FrameAt::End
           : irregular ? FrameSource::FrameAt::Irregular
                       : FrameSource::FrameAt::Read;
      if (at == FrameSource::FrameAt::Read) source.CheckFrameHighest(index, highest);
    }
    switch (at) {
      case FrameSource::FrameAt::Read:
        return std::string(frame.begin(), frame.end());
      case FrameSource::FrameAt::End:
        return "end";
      case FrameSource::FrameAt::Irregular:
        return "irregular";
    }
  } catch (const PictureError& error) {
    return std::string("error: ") + error.what();
  }
  return "?";
}

const Bytes kGrey(48, 77);  // an 8 x 4 frame of 4:2:0
std::vector<Bytes> GreyFrames(std::size_t count) {
  std::vector<Bytes> frames;
  for (std::size_t f = 0; f < count; ++f) frames.push_back(Bytes(48, std::uint8_t(f * 40)));
  return frames;
}
// The offset of frame `index`'s FRAME line in a 8 x 4 4:2:0 stream of header "W8 H4".
std::size_t FrameLineAt(std::size_t index) { return 16 + index * (6 + 48); }

struct AtCase {
  const char* name;
  Bytes stream;
  std::size_t found;   // frames ReadFrameAt reads where they are looked for
  const char* beyond;  // what it says of the next: "end" or "irregular"
};
void PrintTo(const AtCase& c, std::ostream* os) { *os << c.name; }

class FramesAtTheirPlaces : public testing::TestWithParam<AtCase> {};

// Frames read by their places, whole or in parts, are those read in turn, up to where the stream
// is not as the reads assume; from there, reading on in turn gives what reading from the start
// gives.
TEST_P(FramesAtTheirPlaces, AreThoseReadInTurn) {
  const AtCase& c = GetParam();
  const std::unique_ptr<FrameSource> in_turn = Open(c.stream, false);
  EXPECT_FALSE(in_turn->ReadsFramesAt());
  const std::vector<std::string> expected = InTurn(*in_turn);
  const std::unique_ptr<FrameSource> at = Open(c.stream, true);
  ASSERT_TRUE(at->ReadsFramesAt());
  // Out of order, as threads take them, whole and in parts (more parts than samples too).
  for (const unsigned parts : {0u, 1u, 3u, 7u, 100u}) {
    for (std::size_t i = c.found; i-- > 0;) {
      const std::string got = ReadAt(*at, i, parts);
      if (i < expected.size()) {
        EXPECT_EQ(got, expected[i]) << "frame index " << i << ", parts " << parts;
      }
      EXPECT_NE(got, "irregular") << "frame index " << i << ", parts " << parts;
    }
    EXPECT_EQ(ReadAt(*at, c.found, parts), c.beyond) << "parts " << parts;
  }
  at->ContinueFrom(c.found);
  const std::vector<std::string> rest = InTurn(*at);
  if (c.found < expected.size()) {
    EXPECT_EQ(rest,
              std::vector<std::string>(expected.begin() + std::ptrdiff_t(c.found), expected.end()));
  } else {  // reading in turn stopped at a frame of its own that was refused
    EXPECT_EQ(rest, std::vector<std::string>{"end"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    FrameSource, FramesAtTheirPlaces,
    testing::Values(
        AtCase{"PlainFrameLines", Y4m("W8 H4", GreyFrames(5)), 5, "end"},
        AtCase{"RawFrames", Concat(GreyFrames(5)), 5, "end"},
        AtCase{"NoFrame", Y4m("W8 H4", {}), 0, "end"},
        AtCase{"ParametersOnTheThirdFrameLine",
               Y4mWithLines("W8 H4", GreyFrames(5),
                            [](std::size_t i) { return i == 2 ? "FRAME Ib" : "FRAME"; }),
               2, "irregular"},
        AtCase{"ParametersFromTheThirdFrameOn",
               Y4mWithLines("W8 H4", GreyFrames(5),
                            [](std::size_t i) { return i >= 2 ? "FRAME Ip Xa=1" : "FRAME"; }),
               2, "irregular"},
        AtCase{"ParametersOnEveryFrameLine", Y4m("W8 H4", GreyFrames(3), "FRAME Xn=1"), 0,
               "irregular"},
        AtCase{"AnUnknownParameter", Y4m("W8 H4", GreyFrames(3), "FRAME Q1"), 0, "irregular"},
        AtCase{"NotAFrameLine",
               Y4mWithLines("W8 H4", GreyFrames(4),
                            [](std::size_t i) { return i == 1 ? "FRAMES" : "FRAME"; }),
               1, "irregular"},
        AtCase{"CutInTheFourthFrame", Cut(Y4m("W8 H4", GreyFrames(5)), FrameLineAt(3) + 6 + 20), 3,
               "irregular"},
        AtCase{"CutInTheFourthFrameLine", Cut(Y4m("W8 H4", GreyFrames(5)), FrameLineAt(3) + 3), 3,
               "irregular"},
        AtCase{"CutAfterTheFourthFrameLine", Cut(Y4m("W8 H4", GreyFrames(5)), FrameLineAt(3) + 6),
               3, "irregular"},
        AtCase{"RawCutInTheLastFrame", Cut(Concat(GreyFrames(3)), 2 * 48 + 47), 2, "irregular"},
        // A sample above the peak is the frame's own: read by its place, it is refused alike.
        AtCase{"SampleAboveTenBitsInTheSecondFrame",
               Y4m("W2 H2 Cmono10",
                   {Words({1, 2, 3, 4}), Words({1, 1024, 3, 4}), Words({5, 6, 7, 8})}),
               3, "end"}),
    [](const testing::TestParamInfo<AtCase>& info) { return std::string(info.param.name); });

}  // namespace
