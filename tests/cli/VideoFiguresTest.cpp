// A frame's measurement cut into shares of rows, held to the whole frame's bits and to sums of
// squares worked out sample by sample here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Y4mWriter.h"
#include "cli/video/VideoFigures.h"

using namespace y4m_writer;

namespace {

struct ShareCase {
  const char* name;
  VideoGeometry geometry;
  bool extremes;  // every sample of one frame 0, of the other the peak
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class FrameShares : public testing::TestWithParam<ShareCase> {};

// However many shares a frame is cut into, they add up to the bits of the whole frame, and the
// sums of squares are those of a plain evaluation, sample by sample (at the extremes, every
// square the largest: 32-bit partial sums must not overflow).
TEST_P(FrameShares, AddUpToTheWholeFrame) {
  const ShareCase& c = GetParam();
  const VideoGeometry& g = c.geometry;
  FramePairs pair = RandomFrames(g, 2, 5);
  Bytes& a = pair.reference[1];
  Bytes& b = pair.distorted[1];
  if (c.extremes) {
    const std::vector<int> zeros(g.FrameBytes() / g.BytesPerSample(), 0);
    const std::vector<int> peaks(zeros.size(), int(g.Peak()));
    a = g.bits == 8 ? Bytes(zeros.begin(), zeros.end()) : Words(zeros);
    b = g.bits == 8 ? Bytes(peaks.size(), std::uint8_t(g.Peak())) : Words(peaks);
  }
  std::uint64_t plain[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int p = 0; p < g.Planes(); ++p) {
    for (std::uint64_t i = 0; i < g.PlaneSamples(p); ++i, at += std::size_t(g.BytesPerSample())) {
      const auto sample = [&](const Bytes& f) {
        return g.bits == 8 ? std::int64_t(f[at]) : std::int64_t(f[at] | (f[at + 1] << 8));
      };
      const std::int64_t d = sample(a) - sample(b);
      plain[p] += std::uint64_t(d * d);
    }
  }
  const FrameFigures whole = MeasureFrame(g, a.data(), b.data(), true);
  for (int p = 0; p < g.Planes(); ++p) EXPECT_EQ(whole.sse[std::size_t(p)], plain[p]) << p;
  EXPECT_EQ(whole.ssim_y.has_value(), g.width >= 11 && g.height >= 11);
  for (const unsigned shares : {2u, 3u, 5u, 16u, 1000u}) {
    FrameSums sums;
    for (unsigned s = 0; s < shares; ++s)
      sums.Add(MeasureShare(g, a.data(), b.data(), true, s, shares));
    const FrameFigures cut = FiguresOf(g, sums, true);
    EXPECT_EQ(cut.sse, whole.sse) << shares << " shares";
    EXPECT_EQ(cut.ssim_y, whole.ssim_y) << shares << " shares";
  }
  const FrameFigures psnr_only = MeasureFrame(g, a.data(), b.data(), false);
  EXPECT_EQ(psnr_only.sse, whole.sse);
  EXPECT_FALSE(psnr_only.ssim_y);
}

// 8-bit Y with chroma after it is measured in the frame where it lies; grey frames, with
// nothing after Y, have their rows copied. The two give the same bits, in whole frames and in
// shares, whatever the width's remainder of a strip or a vector.
TEST(FrameSsim, MeasuredInPlaceGivesTheBitsOfCopiedRows) {
  const VideoGeometry cases[] = {{11, 11, ChromaLayout::Yuv420, 8},
                                 {37, 29, ChromaLayout::Yuv422, 8},
                                 {150, 70, ChromaLayout::Yuv444, 8},
                                 {203, 40, ChromaLayout::Yuv420, 8}};
  for (const VideoGeometry& g : cases) {
    const FramePairs pair = RandomFrames(g, 1, 11);
    const Bytes& a = pair.reference[0];
    const Bytes& b = pair.distorted[0];
    const VideoGeometry grey{g.width, g.height, ChromaLayout::Grey, 8};
    const std::size_t luma = std::size_t(g.width) * g.height;
    const Bytes grey_a(a.begin(), a.begin() + std::ptrdiff_t(luma));
    const Bytes grey_b(b.begin(), b.begin() + std::ptrdiff_t(luma));
    const auto copied = MeasureFrame(grey, grey_a.data(), grey_b.data(), true).ssim_y;
    ASSERT_TRUE(copied.has_value()) << g.width << " x " << g.height;
    EXPECT_EQ(MeasureFrame(g, a.data(), b.data(), true).ssim_y, copied)
        << g.width << " x " << g.height;
    FrameSums sums;
    for (unsigned s = 0; s < 3; ++s) sums.Add(MeasureShare(g, a.data(), b.data(), true, s, 3));
    EXPECT_EQ(FiguresOf(g, sums, true).ssim_y, copied) << g.width << " x " << g.height;
  }
}

INSTANTIATE_TEST_SUITE_P(
    VideoFigures, FrameShares,
    testing::Values(ShareCase{"Yuv420Of8Bits", {64, 50, ChromaLayout::Yuv420, 8}, false},
                    ShareCase{"OddSidesOf422At10Bits", {37, 29, ChromaLayout::Yuv422, 10}, false},
                    ShareCase{"Yuv444Of16Bits", {23, 40, ChromaLayout::Yuv444, 16}, false},
                    ShareCase{
                        "GreyOf12BitsTallerThanWide", {12, 130, ChromaLayout::Grey, 12}, false},
                    ShareCase{"SmallerThanTheWindow", {8, 6, ChromaLayout::Yuv420, 8}, false},
                    ShareCase{"ExtremesOf8Bits", {300, 20, ChromaLayout::Grey, 8}, true},
                    ShareCase{"ExtremesOf12Bits", {300, 20, ChromaLayout::Yuv420, 12}, true},
                    ShareCase{"ExtremesOf16Bits", {300, 20, ChromaLayout::Yuv444, 16}, true}),
    [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

}  // namespace
