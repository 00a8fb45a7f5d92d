#pragma once

#include <cstdint>

#include "measure/PixelSource.h"
#include "measure/WorkingBuffers.h"

// The widest and highest picture the measurement takes: it holds the working size in 16 bits,
// so a larger side would wrap and measure a different picture. Readers refuse larger pictures
// at their headers by the same number, before anything is claimed for them.
inline constexpr int kLargestMeasurableSide = 65535;

// What one measurement came to.
struct PsnrOutcome {
  enum Kind { Measured, SizeMismatch, OutOfMemory, TooLarge };

  Kind kind = Measured;
  long double psnr = 0;  // decibels, for Measured
  // The sum of squared luminance differences and the working size, for Measured; callers
  // that report more than the decibels (the command line's JSON) read them.
  std::uint64_t sse = 0;
  int width = 0;
  int height = 0;
};

// The box a caller shows for a failed measurement: text, caption and message-box flags.
struct FailureMessage {
  const char* text;     // UTF-8
  const char* caption;  // UTF-8
  unsigned flags;       // 0x10: the stop icon with one OK button
};

// The box for `kind`; Measured has no box and gives empty texts.
FailureMessage MessageFor(PsnrOutcome::Kind kind);

// Compares two pictures of the same size: the PSNR of picture 2 against picture 1 over the
// luminance of every pixel, peak 255. Picture 1 sets the working size. Runs on the caller's
// thread; an exception from a pixel read releases both buffers and travels on.
PsnrOutcome MeasurePsnr(const PixelSource& picture1, const PixelSource& picture2,
                        BufferAllocator& allocator = SystemBufferAllocator());
