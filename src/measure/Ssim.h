#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/Luma.h"
#include "measure/PixelSource.h"

// The structural similarity of Wang, Bovik, Sheikh and Simoncelli (2004), as they define it:
// at every position where an 11 x 11 window lies wholly inside the picture, with Gaussian
// weights w(i, j) = g(i) g(j), g(k) = exp(-(k - 5)^2 / (2 x 1.5^2)) over the sum of the 11,
//   mu_x = sum w x, sigma_x^2 = sum w x^2 - mu_x^2, sigma_xy = sum w x y - mu_x mu_y,
//   SSIM = (2 mu_x mu_y + C1)(2 sigma_xy + C2) / ((mu_x^2 + mu_y^2 + C1)(sigma_x^2 +
//          sigma_y^2 + C2)),  C1 = (0.01 L)^2, C2 = (0.03 L)^2, L the peak (255 for 8 bits),
// and the picture's SSIM is the mean of these values. No downsampling. A picture narrower or
// lower than 11 has no SSIM.
inline constexpr int kSsimWindow = 11;

// g(0) ... g(10), in double precision.
const std::array<double, kSsimWindow>& SsimWeights();

// A sum of window values kept in fixed point, so that shares of rows added up in any order (by
// threads that took them as they came) give the same bits every time.
class SsimSum {
 public:
  void AddRowTotal(double total, std::uint64_t windows);
  void Add(const SsimSum& other) {
    fixed_ += other.fixed_;
    windows_ += other.windows_;
  }
  std::uint64_t Windows() const { return windows_; }
  // The mean of the window values; nothing when there was no window.
  std::optional<double> Mean() const;

 private:
  __extension__ typedef __int128 Fixed;
  Fixed fixed_ = 0;  // in units of 2^-48
  std::uint64_t windows_ = 0;
};

// How a plane keeps its samples: 16 bits each (any peak up to 65535), or a byte each (8-bit
// samples, whose batches then hold twice the rows in the same memory).
enum class SsimSamples { Words, Bytes };

// The SSIM of one plane of two pictures, fed a row of each at a time, rows in order from one
// edge to the other (top down or bottom up give the same bits). The rows wait in a batch of a
// few dozen (about 1 MiB of them, and never fewer than 22), kept as SsimSamples says, and are
// measured a batch at a time in strips of columns narrow enough for the first-level cache to
// hold every sum a strip needs; the last 10 rows of a batch begin the next. Memory grows with
// the width only. A run of rows can be cut short and another begun elsewhere (Restart), so
// that threads can each take a block of rows and the 10 that follow it. The sums take in every
// row given so far: what waits in the batch is measured when they are asked for.
class SsimPlane {
 public:
  // With `contrast_structure`, also the mean of each window's contrast-structure term
  // (2 sigma_xy + C2) / (sigma_x^2 + sigma_y^2 + C2), which multi-scale SSIM weighs.
  SsimPlane(std::size_t width, double peak, bool contrast_structure = false,
            SsimSamples samples = SsimSamples::Words);
  // About what a plane of this width keeps, its batch of rows above all.
  static std::size_t MemoryFor(std::size_t width, SsimSamples samples = SsimSamples::Words);

  // Where the next row's samples go, width of them: 0 the reference's, 1 the distorted's. For
  // a plane of words; NextBytes for one of bytes.
  std::uint16_t* NextRow(int which) {
    Allocate();
    return words_[which].data() + NextOffset();
  }
  std::uint8_t* NextBytes(int which) {
    Allocate();
    return bytes_[which].data() + NextOffset();
  }
  // Takes the row written to NextRow, the one after the previous.
  void AddRow() {
    if (++held_ == batch_rows_) Measure();
  }
  // The next row begins a new run; the sum so far is kept.
  void Restart() {
    Measure();
    held_ = 0;
  }
  // A run of its own of `rows` rows of 8-bit samples, measured where the caller keeps them,
  // a strip of columns at a time, with the sums of Restart and AddRow for each row: BeginBlock,
  // then MeasureStrip(first, x, y) for first = 0, kStripColumns, 2 kStripColumns ... below the
  // width less 10, x[r] and y[r] each picture's samples of row r from column `first` on (with
  // room for 7 more past the strip's columns and the 10 after them), then EndBlock. A plane that
  // is only given blocks keeps no batch.
  static constexpr std::size_t kStripColumns = 64;
  void BeginBlock(std::size_t rows);
  void MeasureStrip(std::size_t first, const std::uint8_t* const* x, const std::uint8_t* const* y);
  void EndBlock();
  // The same for a block of `rows` rows held whole, each picture's row r at x + r stride and
  // y + r stride, with room for 7 bytes past each row's last sample.
  void AddBlock(std::size_t rows, const std::uint8_t* x, const std::uint8_t* y, std::size_t stride);

  const SsimSum& Sum() const {
    Measure();
    return sum_;
  }
  // Of the contrast-structure terms; empty unless asked for.
  const SsimSum& ContrastStructureSum() const {
    Measure();
    return cs_sum_;
  }
  void Merge(const SsimPlane& other) {
    sum_.Add(other.Sum());
    cs_sum_.Add(other.ContrastStructureSum());
  }
  std::size_t Width() const { return width_; }

 private:
  std::size_t NextOffset() const { return ((start_ + held_) % batch_rows_) * stride_; }
  // The batch's rows, claimed when the first is asked for.
  void Allocate() {
    if (words_[0].empty() && bytes_[0].empty()) AllocateRows();
  }
  void AllocateRows();
  // Measures the windows of the rows held, and keeps the last 10 of them for the next.
  void Measure() const;
  // One strip's windows of `rows` rows, into row_totals_: source.Samples(r, first) gives both
  // pictures' samples of row r from column `first` on, as two pointers.
  template <typename Rows>
  void MeasureStripOf(std::size_t rows, std::size_t first, const Rows& source) const;
  // The totals of a run of `rows` rows, strip after strip, into the sums.
  void AddRowTotals(std::size_t rows) const;

  std::size_t width_;
  std::size_t stride_;      // of a row: the width and room for a vector's overrun
  std::size_t batch_rows_;  // rows the batch holds
  double c1_, c2_;
  bool contrast_structure_;
  SsimSamples samples_;
  // The batch's rows, a ring: words or bytes, the other left empty.
  std::vector<std::uint16_t> words_[2];
  std::vector<std::uint8_t> bytes_[2];
  // What waits: the rows held, from the ring's row `start_`.
  mutable std::size_t start_ = 0;
  mutable std::size_t held_ = 0;
  mutable std::vector<double> quantities_;  // a strip's four quantities of a row
  mutable std::vector<double> across_;      // the sums across of a strip's last 11 rows
  mutable std::vector<double> row_totals_;  // the rows' totals of a run, strip after strip
  std::size_t block_rows_ = 0;              // of the block being measured
  mutable SsimSum sum_;
  mutable SsimSum cs_sum_;
};

// An SSIM as a person reads it: six decimals with the locale's separator, or "—" for a picture
// too small for the window, which has none. The command line and the window write it alike.
std::string FormatSsim(const std::optional<double>& ssim, const std::string& separator);

// The figures --ssim adds: on the luminance and on each 8-bit colour channel.
struct SsimFigures {
  std::optional<double> luma;
  std::array<std::optional<double>, 3> channels;  // red, green, blue
};

// The four planes of SsimFigures from rows of colours, in order (see SsimPlane).
class RowSsim {
 public:
  explicit RowSsim(std::size_t width);
  // About what one of this width keeps: four planes and a row of each picture.
  static std::size_t MemoryFor(std::size_t width);

  // One row of each picture and their luminances (as LumaOfRow gives them).
  void AddRow(const Colour* reference, const Colour* distorted, const std::uint8_t* reference_lumas,
              const std::uint8_t* distorted_lumas);
  // One row of each picture; the luminances are worked out here.
  void AddRow(const Colour* reference, const Colour* distorted);
  // One row of each picture as three bytes a pixel in `order`.
  void AddPackedRow(const std::uint8_t* reference, const std::uint8_t* distorted,
                    ChannelOrder order);
  // A run of its own of `count` rows of each picture, measured at once and kept nowhere: the
  // sums of Restart and AddRow for each.
  void AddBlock(const BlockRow* reference, const BlockRow* distorted, std::size_t count);
  void Restart();
  void Merge(const RowSsim& other);
  SsimFigures Figures() const;

 private:
  std::vector<SsimPlane> planes_;  // luminance, red, green, blue
  std::vector<Colour> colours_[2];
  std::vector<std::uint8_t> lumas_[2];
  std::vector<std::uint8_t> strip_;  // a block's samples of a strip: plane, picture, row
};
