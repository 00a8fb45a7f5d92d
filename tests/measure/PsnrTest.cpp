/*
 * Checks the PSNR measurement against known answers, and checks how it behaves when it cannot give
 * one. MeasurePsnr compares the two sizes, asks an allocator for two buffers and only then reads
 * pixels, and the tests follow that order. CountingAllocator counts and can refuse requests,
 * SizeOnly claims sizes without having pixels, and FakePicture counts its reads and can fail part
 * way. Each outcome kind is therefore provoked at its own stage, with checks on what must not have
 * happened before it. The last test covers the message shown for each failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "FakePicture.h"
#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"

namespace {

// Counts requests and refuses the one numbered `refuse` (1 = the first), if any.
class CountingAllocator : public BufferAllocator {
 public:
  explicit CountingAllocator(int refuse = 0) : refuse_(refuse) {}
  std::uint8_t* Obtain(std::size_t bytes) noexcept override {
    // Counted before the comparison, so the first request is number 1 and the default refuse of 0
    // matches none.
    ++requests;
    last_request = bytes;
    if (requests == refuse_) return nullptr;
    // A refused request returns before this point: the caller got no buffer and owes no Release,
    // so outstanding must end at 0 in both cases.
    ++outstanding;
    return SystemBufferAllocator().Obtain(bytes);
  }
  void Release(std::uint8_t* buffer, std::size_t bytes) noexcept override {
    --outstanding;
    SystemBufferAllocator().Release(buffer, bytes);
  }
  int requests = 0;
  int outstanding = 0;
  std::size_t last_request = 0;

 private:
  int refuse_;
};

// A picture of any claimed size whose pixels are never meant to be read.
class SizeOnly : public PixelSource {
 public:
  SizeOnly(int w, int h) : w_(w), h_(h) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  // Turns a stray read into a test failure, as no test here expects a logic_error. It lets tests
  // claim billions of pixels without holding them.
  Colour PixelAt(int, int) const override { throw std::logic_error("pixel read"); }

 private:
  int w_, h_;
};

// One row of the known-answer table. For SizeMismatch rows, text and sse are placeholders: the
// test looks at them only when kind is Measured.
struct MeasureCase {
  const char* name;
  FakePicture picture1;
  FakePicture picture2;
  PsnrOutcome::Kind kind;
  const char* text;  // FormatPsnr with "." for Measured
  std::uint64_t sse;
};

// Takes the picture by value and returns the changed copy, so a case can be built in one
// expression.
FakePicture With(FakePicture p, int x, int y, Colour c) {
  p.Set(x, y, c);
  return p;
}

// Comparing odd with even gives a squared difference of 1 at each pixel: 400 x 300 pixels sum to
// 120000, the mean is 1, and 10 log10(65025) is 48.13, shown as 48.1.
FakePicture Stripes(int w, int h, bool odd) {
  FakePicture p(w, h);
  // Luminances 100 and 101 at every pixel: greys 101 and 102 come out one lower.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Set(x, y, odd ? MakeColour(102, 102, 102) : MakeColour(101, 101, 101));
  return p;
}

// GoogleTest finds this overload by the argument's type and prints the case name in failures
// instead of a dump of the struct's bytes.
void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class MeasurePsnrCases : public testing::TestWithParam<MeasureCase> {};

TEST_P(MeasurePsnrCases, GivesTheKnownOutcome) {
  const MeasureCase& c = GetParam();
  CountingAllocator allocator;
  const PsnrOutcome outcome = MeasurePsnr(c.picture1, c.picture2, allocator);
  // ASSERT rather than EXPECT: the checks below depend on the kind, and the figures mean nothing
  // if it is wrong.
  ASSERT_EQ(outcome.kind, c.kind);
  EXPECT_EQ(allocator.outstanding, 0);
  if (c.kind == PsnrOutcome::Measured) {
    EXPECT_EQ(FormatPsnr(outcome.psnr, "."), c.text);
    EXPECT_EQ(outcome.sse, c.sse);
  } else {
    EXPECT_EQ(allocator.requests, 0) << "no buffer before the size check passes";
    EXPECT_EQ(c.picture1.pixel_reads + c.picture2.pixel_reads, 0) << "no pixel read";
  }
}

// White has luminance 254 here, so against black the sum is 254 * 254 and the result is 0.03 dB,
// shown as 0.0. Grey 10 has luminance 9, which gives 81 over two pixels and 32.1 dB. In
// OneLumaStepAtOnePixelIsStill100 the sum is 1, yet the expected text is that of identical
// pictures, although the plain formula would give 10 log10(65025 * 9), about 57.7.
INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, MeasurePsnrCases,
    testing::Values(MeasureCase{"TwoEmptySlots", FakePicture(0, 0), FakePicture(0, 0),
                                PsnrOutcome::Measured, "100.0", 0},
                    MeasureCase{"SecondSlotEmpty", FakePicture(3, 2), FakePicture(0, 0),
                                PsnrOutcome::SizeMismatch, "", 0},
                    MeasureCase{"SameWidthOtherHeight", FakePicture(4, 2), FakePicture(4, 3),
                                PsnrOutcome::SizeMismatch, "", 0},
                    MeasureCase{"Identical",
                                With(FakePicture(5, 4, MakeColour(9, 80, 200)), 1, 1, 7),
                                With(FakePicture(5, 4, MakeColour(9, 80, 200)), 1, 1, 7),
                                PsnrOutcome::Measured, "100.0", 0},
                    MeasureCase{"OneLumaStepAtOnePixelIsStill100", FakePicture(3, 3),
                                With(FakePicture(3, 3), 2, 1, MakeColour(2, 2, 2)),
                                PsnrOutcome::Measured, "100.0", 1},
                    MeasureCase{"WhiteAgainstBlack", FakePicture(1, 1, MakeColour(255, 255, 255)),
                                FakePicture(1, 1), PsnrOutcome::Measured, "0.0", 254 * 254},
                    MeasureCase{"OneDarkGreyPixel", FakePicture(2, 1),
                                With(FakePicture(2, 1), 1, 0, MakeColour(10, 10, 10)),
                                PsnrOutcome::Measured, "32.1", 81},
                    MeasureCase{"LumaOneApartEverywhere", Stripes(400, 300, false),
                                Stripes(400, 300, true), PsnrOutcome::Measured, "48.1", 400 * 300}),
    [](const testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

// EXPECT_NEAR takes doubles, so both sides are rounded to double before they are compared. Doubles
// near 0.034 lie about 7e-18 apart, so 1e-17 allows one step. Near 32 they lie about 7e-15 apart,
// so 1e-15 demands the same double.
TEST(MeasurePsnr, FollowsTheFormulaInExtendedPrecision) {
  FakePicture a(1, 1, MakeColour(255, 255, 255)), b(1, 1);
  const PsnrOutcome outcome = MeasurePsnr(a, b);
  // 10 log10(65025 / 64516) and 10 log10(65025 * 2 / 81), worked out to 30 digits with
  // Python's decimal module: 0.03412927628034222321 and 32.05625337653241787277.
  EXPECT_NEAR(outcome.psnr, 0.03412927628034222321L, 1e-17L);
  FakePicture c(2, 1), d = With(FakePicture(2, 1), 1, 0, MakeColour(10, 10, 10));
  EXPECT_NEAR(MeasurePsnr(c, d).psnr, 32.05625337653241787277L, 1e-15L);
}

// The read counters show the order: with widths 4 and 5 the second picture's height is not asked
// for at all, and with equal widths it is asked for exactly once.
TEST(MeasurePsnr, WidthIsComparedBeforeHeight) {
  FakePicture a(4, 2), b(5, 2);
  EXPECT_EQ(MeasurePsnr(a, b).kind, PsnrOutcome::SizeMismatch);
  EXPECT_EQ(b.height_reads, 0);
  FakePicture c(4, 3);
  EXPECT_EQ(MeasurePsnr(a, c).kind, PsnrOutcome::SizeMismatch);
  EXPECT_EQ(c.height_reads, 1);
}

// Refusing request 1 must stop the measurement before a second request. Refusing request 2 leaves
// one granted buffer that has to be given back. The pictures agree in size, so nothing else can
// end the measurement early.
TEST(MeasurePsnr, RefusedBuffersGiveOutOfMemoryAndNothingIsKept) {
  for (int refuse : {1, 2}) {
    FakePicture a(8, 8), b(8, 8);
    CountingAllocator allocator(refuse);
    EXPECT_EQ(MeasurePsnr(a, b, allocator).kind, PsnrOutcome::OutOfMemory) << refuse;
    EXPECT_EQ(allocator.requests, refuse);
    EXPECT_EQ(allocator.outstanding, 0) << "the first buffer is released";
    EXPECT_EQ(a.pixel_reads + b.pixel_reads, 0);
  }
}

TEST(MeasurePsnr, RequestsOf2GiBOrMoreAreNotAttempted) {
  CountingAllocator allocator;
  // 46341 * 46341 = 2147488281 bytes, just above 2^31.
  EXPECT_EQ(MeasurePsnr(SizeOnly(46341, 46341), SizeOnly(46341, 46341), allocator).kind,
            PsnrOutcome::OutOfMemory);
  EXPECT_EQ(allocator.requests, 0);
  // 65535 * 65535 is 4294836225, which a signed 32-bit product would turn into -131071. Each side
  // is still within the limit, so the outcome is OutOfMemory and not TooLarge.
  EXPECT_EQ(MeasurePsnr(SizeOnly(65535, 65535), SizeOnly(65535, 65535), allocator).kind,
            PsnrOutcome::OutOfMemory);
  EXPECT_EQ(allocator.requests, 0);
}

TEST(MeasurePsnr, ZeroByteBuffersAreGranted) {
  CountingAllocator allocator;
  // 0 x 5 pictures: the sizes agree and the request is for zero bytes.
  const PsnrOutcome outcome = MeasurePsnr(SizeOnly(0, 5), SizeOnly(0, 5), allocator);
  // SizeOnly throws on any read, so reaching Measured also shows that no pixel was asked for.
  EXPECT_EQ(outcome.kind, PsnrOutcome::Measured);
  EXPECT_EQ(allocator.requests, 2);
  // last_request starts at 0 as well, so this says something only together with the two requests
  // counted above.
  EXPECT_EQ(allocator.last_request, 0u);
  EXPECT_EQ(FormatPsnr(outcome.psnr, "."), "100.0");
}

// The last two pairs also differ in size, yet TooLarge is expected: the limit takes precedence
// over SizeMismatch. For 65536 x 65536 the product is 2^32, which is 0 in 32 bits, so the sides
// have to be checked themselves and not their product.
TEST(MeasurePsnr, SidesAbove65535AreTooLargeBeforeAnyBuffer) {
  struct Sides {
    int w1, h1, w2, h2;
  };
  for (const Sides s :
       {Sides{65536, 1, 65536, 1}, Sides{1, 65536, 1, 65536}, Sides{65536, 65536, 65536, 65536},
        Sides{10, 10, 70000, 10}, Sides{10, 10, 10, 70000}}) {
    CountingAllocator allocator;
    EXPECT_EQ(MeasurePsnr(SizeOnly(s.w1, s.h1), SizeOnly(s.w2, s.h2), allocator).kind,
              PsnrOutcome::TooLarge)
        << s.w1 << "x" << s.h1 << " / " << s.w2 << "x" << s.h2;
    EXPECT_EQ(allocator.requests, 0);
  }
  // 65535 itself is allowed (a 65535 x 1 strip measures).
  FakePicture a(65535, 1), b(65535, 1);
  EXPECT_EQ(MeasurePsnr(a, b).kind, PsnrOutcome::Measured);
}

// The second picture fails at row 2 of 4, when both buffers are already held. They must be
// released while the exception passes through MeasurePsnr to the caller.
TEST(MeasurePsnr, AFailingPixelReadReleasesBothBuffersAndTravelsOn) {
  FakePicture a(4, 4), b(4, 4);
  b.throw_at_row = 2;
  CountingAllocator allocator;
  EXPECT_THROW(MeasurePsnr(a, b, allocator), std::runtime_error);
  EXPECT_EQ(allocator.requests, 2);
  EXPECT_EQ(allocator.outstanding, 0);
}

// EXPECT_STREQ compares bytes, so the Cyrillic literals here and those behind MessageFor must be
// compiled in the same encoding.
TEST(MessageFor, GivesTheBoxesOfEachFailure) {
  const FailureMessage mismatch = MessageFor(PsnrOutcome::SizeMismatch);
  EXPECT_STREQ(mismatch.text, "Изображения должны быть одного размера");
  EXPECT_STREQ(mismatch.caption, "Ошибка");
  EXPECT_EQ(mismatch.flags, 0x10u);
  EXPECT_STREQ(MessageFor(PsnrOutcome::OutOfMemory).text, "Недостаточно памяти");
  EXPECT_STREQ(MessageFor(PsnrOutcome::TooLarge).text, "Изображение больше 65535 пикселей");
  EXPECT_STREQ(MessageFor(PsnrOutcome::TooLarge).caption, "Ошибка");
  EXPECT_EQ(MessageFor(PsnrOutcome::TooLarge).flags, 0x10u);
}

}  // namespace
