#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/Luma.h"
#include "measure/PixelSource.h"
#include "measure/Ssim.h"

// The PSNR for a sum of squared differences over a width x height picture, peak 255, exactly
// as the measurement computes it: 100 when the sum is 0 or 1, otherwise
// 10 log10((65025 / sse) x width x height), each step in extended precision in that order.
long double PsnrOf(std::uint64_t sse, std::uint64_t width, std::uint64_t height);

// What a comparison of two pictures of the same size finds, beyond the one number: the figures
// of the command line's --json and --all.
struct ComparisonFigures {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t sse = 0;                       // of the luminances, as LumaOf gives them
  std::array<std::uint64_t, 3> channel_sse{};  // of the 8-bit red, green and blue
  int max_diff = 0;                            // the largest luminance difference
  std::uint64_t differing = 0;                 // pixels whose luminances differ
  std::optional<SsimFigures> ssim;             // when asked for
  // The multi-scale SSIM of the luminances, when asked for: itself, or nothing for a picture
  // too small for it.
  std::optional<std::optional<double>> ms_ssim;

  long double Psnr() const { return PsnrOf(sse, width, height); }
  long double ChannelPsnr(int channel) const { return PsnrOf(channel_sse[channel], width, height); }
  // The PSNR of the mean squared difference over all three channels, each sample counting once:
  // the channels' sums added, over three times the pixels, with the same cap.
  long double RgbPsnr() const {
    return PsnrOf(channel_sse[0] + channel_sse[1] + channel_sse[2], 3 * width, height);
  }
  // The mean of the squared luminance differences; 0 for an empty picture.
  double Mse() const;
};

// Adds up the figures row by row, in any order of rows, as long as each call brings the same
// row of both pictures. Holds two rows of luminances, nothing of the pictures.
class RowComparison {
 public:
  explicit RowComparison(std::uint64_t width = 0) { figures_.width = width; }

  // One row of each picture, width colours each.
  void AddRow(const Colour* reference, const Colour* distorted);
  // One row of each picture already turned into luminances, and its colours for the channels.
  void AddLumaRow(const std::uint8_t* reference_lumas, const std::uint8_t* distorted_lumas,
                  const Colour* reference, const Colour* distorted);

  // One row of each picture stored as three 8-bit channels a pixel in `order`, both alike:
  // the sums AddRow would make of their colours, in one pass and with no luminance kept
  // (Lumas is left as it was).
  void AddPackedRow(const std::uint8_t* reference, const std::uint8_t* distorted,
                    ChannelOrder order);
  // Adds the sums another comparison made over other rows of the same pair (another thread's
  // share of them).
  void Merge(const RowComparison& other);

  const ComparisonFigures& Figures() const { return figures_; }
  // The luminances of the last row AddRow was given: 0 the reference's, 1 the distorted's.
  const std::uint8_t* Lumas(int which) const { return lumas_[which].data(); }

 private:
  ComparisonFigures figures_;
  std::vector<std::uint8_t> lumas_[2];
};
