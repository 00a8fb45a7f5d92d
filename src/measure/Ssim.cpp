#include "measure/Ssim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "measure/LumaSimd.h"
#include "measure/SsimKernels.h"
#include "measure/VectorClones.h"

const std::array<double, kSsimWindow>& SsimWeights() {
  static const std::array<double, kSsimWindow> weights = [] {
    constexpr double kSigma = 1.5;
    constexpr int kRadius = kSsimWindow / 2;
    std::array<double, kSsimWindow> g{};
    double total = 0;
    for (int k = 0; k < kSsimWindow; ++k) {
      const double x = k - kRadius;
      g[std::size_t(k)] = std::exp(-0.5 / (kSigma * kSigma) * x * x);
      total += g[std::size_t(k)];
    }
    for (double& w : g) w /= total;
    return g;
  }();
  return weights;
}

namespace {

// 2^48: a row's total is kept to this many binary places. A row holds at most 2^32 windows
// (each within [-1, 1]) and a picture at most 2^32 rows, so the sum stays below 2^112.
constexpr int kFixedBits = 48;

}  // namespace

void SsimSum::AddRowTotal(double total, std::uint64_t windows) {
  fixed_ += static_cast<Fixed>(std::ldexp(total, kFixedBits));
  windows_ += windows;
}

std::optional<double> SsimSum::Mean() const {
  if (windows_ == 0) return std::nullopt;
  const long double total = std::ldexp(static_cast<long double>(fixed_), -kFixedBits);
  return static_cast<double>(total / static_cast<long double>(windows_));
}

// The kernels, one copy per instruction set, each compiled from SsimLanes.inc. No fused
// multiply-add may appear but where the kernels ask for one: the build keeps the compiler from
// fusing on its own (-ffp-contract=off for this file).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ssim_portable {
typedef double Lanes;
constexpr std::size_t kLanes = 1;
inline Lanes Splat(double x) { return x; }
inline Lanes Load(const double* p) { return *p; }
inline void Store(double* p, Lanes v) { *p = v; }
inline Lanes Fma(Lanes a, Lanes b, Lanes c) { return std::fma(a, b, c); }
inline Lanes Samples(const std::uint16_t* p) { return double(*p); }
inline Lanes Samples(const std::uint8_t* p) { return double(*p); }
#include "measure/SsimLanes.inc"
}  // namespace ssim_portable

// GCC's own vector extension and the processor's intrinsics, in regions compiled for AVX2 with
// FMA and for AVX-512. Clang's builds (the fuzzers) take the portable copy.
#if defined(ZT_HAVE_AVX2_PATH) && !defined(__clang__)
#define ZT_SSIM_VECTOR_KERNELS 1

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace ssim_avx2 {
typedef double Lanes __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;
inline Lanes Splat(double x) { return Lanes{x, x, x, x}; }
inline Lanes Load(const double* p) { return Lanes(_mm256_loadu_pd(p)); }
inline void Store(double* p, Lanes v) { _mm256_storeu_pd(p, __m256d(v)); }
inline Lanes Fma(Lanes a, Lanes b, Lanes c) {
  return Lanes(_mm256_fmadd_pd(__m256d(a), __m256d(b), __m256d(c)));
}
// Four 16-bit samples as doubles.
inline Lanes Samples(const std::uint16_t* p) {
  return Lanes(
      _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
}
// Four 8-bit samples as doubles.
inline Lanes Samples(const std::uint8_t* p) {
  std::int32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return Lanes(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes))));
}
// Lanes n ... 3 of `low` and then 0 ... n - 1 of `high`: the four doubles from n on. The middle
// pair (lanes 2 and 3 of `low`, 0 and 1 of `high`) is one permute; the odd shifts interleave
// it with a neighbour.
template <int n>
inline Lanes Shifted(Lanes low, Lanes high) {
  if constexpr (n == 0) return low;
  const __m256d a = __m256d(low), b = __m256d(high);
  const __m256d middle = _mm256_permute2f128_pd(a, b, 0x21);
  if constexpr (n == 1) return Lanes(_mm256_shuffle_pd(a, middle, 0b0101));
  if constexpr (n == 2) return Lanes(middle);
  return Lanes(_mm256_shuffle_pd(middle, b, 0b0101));
}
#define ZT_SSIM_ACROSS_IN_REGISTERS 1
#include "measure/SsimLanes.inc"
#undef ZT_SSIM_ACROSS_IN_REGISTERS
}  // namespace ssim_avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f")
namespace ssim_avx512 {
typedef double Lanes __attribute__((vector_size(64)));
constexpr std::size_t kLanes = 8;
inline Lanes Splat(double x) { return Lanes(_mm512_set1_pd(x)); }
inline Lanes Load(const double* p) { return Lanes(_mm512_loadu_pd(p)); }
inline void Store(double* p, Lanes v) { _mm512_storeu_pd(p, __m512d(v)); }
inline Lanes Fma(Lanes a, Lanes b, Lanes c) {
  return Lanes(_mm512_fmadd_pd(__m512d(a), __m512d(b), __m512d(c)));
}
// Lanes n ... 7 of `low` and then 0 ... n - 1 of `high`: the eight doubles from n on. (Masked,
// all lanes kept, for the reason Samples gives.)
template <int n>
inline Lanes Shifted(Lanes low, Lanes high) {
  if constexpr (n == 0) return low;
  return Lanes(_mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
      0xFF, _mm512_castpd_si512(__m512d(high)), _mm512_castpd_si512(__m512d(low)), n)));
}
// Eight 16-bit samples as doubles. (The masked conversion, all lanes kept, is the plain one:
// GCC 12 warns of the plain one's placeholder for the lanes a mask would keep.)
inline Lanes Samples(const std::uint16_t* p) {
  return Lanes(_mm512_maskz_cvtepi32_pd(
      0xFF, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))));
}
// Eight 8-bit samples as doubles.
inline Lanes Samples(const std::uint8_t* p) {
  return Lanes(_mm512_maskz_cvtepi32_pd(
      0xFF, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
}
#define ZT_SSIM_ACROSS_IN_REGISTERS 1
#include "measure/SsimLanes.inc"
#undef ZT_SSIM_ACROSS_IN_REGISTERS
}  // namespace ssim_avx512
#pragma GCC pop_options

#endif

const std::vector<SsimKernel>& SsimKernels() {
  static const std::vector<SsimKernel> kernels = [] {
    std::vector<SsimKernel> found;
#ifdef ZT_SSIM_VECTOR_KERNELS
    const bool fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (fma && __builtin_cpu_supports("avx512f")) {
      found.push_back({"avx512", ssim_avx512::Quantities<std::uint16_t>,
                       ssim_avx512::Quantities<std::uint8_t>, ssim_avx512::Across,
                       ssim_avx512::Down});
    }
    if (fma) {
      found.push_back({"avx2", ssim_avx2::Quantities<std::uint16_t>,
                       ssim_avx2::Quantities<std::uint8_t>, ssim_avx2::Across, ssim_avx2::Down});
    }
#endif
    found.push_back({"portable", ssim_portable::Quantities<std::uint16_t>,
                     ssim_portable::Quantities<std::uint8_t>, ssim_portable::Across,
                     ssim_portable::Down});
    return found;
  }();
  return kernels;
}

namespace {

// Windows are worked out a strip of this many columns at a time: the sums across of its last
// 11 rows (4 quantities of 8 bytes a column each, 23 KiB) stay in the first-level cache while
// the windows below them are measured. A whole number of every kernel's vectors.
constexpr std::size_t kStrip = SsimPlane::kStripColumns;
// The sums a strip reads past its columns: the 10 to their right, and room for the kernels'
// whole vectors to run over (see SsimKernel): the widest has 8 lanes.
constexpr std::size_t kOverrun = 8 + kSsimWindow - 1;
constexpr std::size_t kStripRoom = (kStrip + 2 * kOverrun + 7) / 8 * 8;
// The sums are aligned to the widest vector (8 doubles), so that a vector of them is loaded in
// one piece rather than across two cache lines.
constexpr std::size_t kAlignment = 64;

// The first double of `buffer` that lies on a vector's boundary; `buffer` has room for 7 more.
double* AlignedStart(std::vector<double>& buffer) {
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  return buffer.data() + ((kAlignment - address % kAlignment) % kAlignment) / sizeof(double);
}
// Rows of sums across a strip keeps: a window's.
constexpr std::size_t kAcrossRows = kSsimWindow;
// About what a batch of rows of both pictures may take, and the fewest and most rows it holds:
// each batch measures its last 10 rows across again with the next, so a batch of at least 22
// spends at most a third of that pass on them.
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;
constexpr std::size_t kLeastBatchRows = 22;
constexpr std::size_t kMostBatchRows = 64;

// Bytes a sample takes.
std::size_t SampleBytes(SsimSamples samples) {
  return samples == SsimSamples::Bytes ? sizeof(std::uint8_t) : sizeof(std::uint16_t);
}

// The rows a batch holds, each `stride` samples of both pictures.
std::size_t BatchRowsFor(std::size_t stride, SsimSamples samples) {
  return std::clamp(kBatchBytes / (2 * SampleBytes(samples) * stride), kLeastBatchRows,
                    kMostBatchRows);
}

// The eight parts of a row's total, added in one fixed order.
double TotalOf(const double (&parts)[8]) {
  return ((parts[0] + parts[1]) + (parts[2] + parts[3])) +
         ((parts[4] + parts[5]) + (parts[6] + parts[7]));
}

}  // namespace

SsimPlane::SsimPlane(std::size_t width, double peak, bool contrast_structure, SsimSamples samples)
    : width_(width),
      stride_(width + kOverrun),
      batch_rows_(BatchRowsFor(stride_, samples)),
      c1_((0.01 * peak) * (0.01 * peak)),
      c2_((0.03 * peak) * (0.03 * peak)),
      contrast_structure_(contrast_structure),
      samples_(samples) {
  if (width_ >= std::size_t(kSsimWindow)) {
    quantities_.assign(4 * kStripRoom + 7, 0.0);
    across_.assign(kAcrossRows * 4 * kStripRoom + 7, 0.0);
  }
}

void SsimPlane::AllocateRows() {
  for (int which = 0; which < 2; ++which) {
    if (samples_ == SsimSamples::Bytes) {
      bytes_[which].assign(stride_ * batch_rows_, 0);
    } else {
      words_[which].assign(stride_ * batch_rows_, 0);
    }
  }
}

std::size_t SsimPlane::MemoryFor(std::size_t width, SsimSamples samples) {
  const std::size_t stride = width + kOverrun;
  return 2 * SampleBytes(samples) * stride * BatchRowsFor(stride, samples) +
         (kAcrossRows + 1) * 4 * kStripRoom * sizeof(double);
}

namespace {

// The rows a batch holds, in its ring.
template <typename Sample>
struct RingRows {
  const Sample* x;
  const Sample* y;
  const std::size_t* slots;  // where each row begins

  std::pair<const Sample*, const Sample*> Samples(std::size_t row, std::size_t first) const {
    return {x + slots[row] + first, y + slots[row] + first};
  }
};

// The rows of a block where its caller keeps them, a strip at a time.
struct StripRows {
  const std::uint8_t* const* x;
  const std::uint8_t* const* y;

  std::pair<const std::uint8_t*, const std::uint8_t*> Samples(std::size_t row, std::size_t) const {
    return {x[row], y[row]};
  }
};

}  // namespace

template <typename Rows>
void SsimPlane::MeasureStripOf(std::size_t rows, std::size_t first, const Rows& source) const {
  const SsimKernel& kernel = SsimKernels().front();
  const double* weights = SsimWeights().data();
  double* const quantities = AlignedStart(quantities_);
  double* const across_start = AlignedStart(across_);
  double* across[kAcrossRows];
  for (std::size_t r = 0; r < kAcrossRows; ++r) across[r] = across_start + 4 * r * kStripRoom;
  const std::size_t windows = width_ - std::size_t(kSsimWindow - 1);
  const std::size_t count = std::min(kStrip, windows - first);
  const bool cs = contrast_structure_;
  double totals[2][8];
  for (std::size_t r = 0; r < rows; ++r) {
    const auto [x, y] = source.Samples(r, first);
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(x)>, const std::uint8_t*>) {
      kernel.byte_quantities(x, y, count + kSsimWindow - 1, quantities, kStripRoom);
    } else {
      kernel.quantities(x, y, count + kSsimWindow - 1, quantities, kStripRoom);
    }
    kernel.across(quantities, count, weights, across[r % kAcrossRows], kStripRoom);
    if (r + 1 < std::size_t(kSsimWindow)) continue;
    // The row of windows whose last row this is.
    const std::size_t top = r + 1 - std::size_t(kSsimWindow);
    const double* window_rows[kAcrossRows];
    for (std::size_t i = 0; i < kAcrossRows; ++i) window_rows[i] = across[(top + i) % kAcrossRows];
    kernel.down(window_rows, kStripRoom, cs, count, weights, c1_, c2_, totals);
    row_totals_[2 * top] += TotalOf(totals[0]);
    if (cs) row_totals_[2 * top + 1] += TotalOf(totals[1]);
  }
}

void SsimPlane::AddRowTotals(std::size_t rows) const {
  const std::size_t windows = width_ - std::size_t(kSsimWindow - 1);
  for (std::size_t top = 0; top + std::size_t(kSsimWindow - 1) < rows; ++top) {
    sum_.AddRowTotal(row_totals_[2 * top], windows);
    if (contrast_structure_) cs_sum_.AddRowTotal(row_totals_[2 * top + 1], windows);
  }
}

void SsimPlane::Measure() const {
  if (held_ >= std::size_t(kSsimWindow) && width_ >= std::size_t(kSsimWindow)) {
    std::size_t slots[kMostBatchRows];
    for (std::size_t r = 0; r < held_; ++r) slots[r] = ((start_ + r) % batch_rows_) * stride_;
    // Each row's totals, strip after strip from the left: the same sums however the rows came.
    row_totals_.assign(2 * held_, 0.0);
    const std::size_t windows = width_ - std::size_t(kSsimWindow - 1);
    for (std::size_t first = 0; first < windows; first += kStrip) {
      if (samples_ == SsimSamples::Bytes) {
        MeasureStripOf(held_, first,
                       RingRows<std::uint8_t>{bytes_[0].data(), bytes_[1].data(), slots});
      } else {
        MeasureStripOf(held_, first,
                       RingRows<std::uint16_t>{words_[0].data(), words_[1].data(), slots});
      }
    }
    AddRowTotals(held_);
  }
  if (held_ > std::size_t(kSsimWindow - 1)) {
    start_ = (start_ + held_ - std::size_t(kSsimWindow - 1)) % batch_rows_;
    held_ = std::size_t(kSsimWindow - 1);
  }
}

void SsimPlane::BeginBlock(std::size_t rows) {
  Restart();
  block_rows_ = rows;
  row_totals_.assign(2 * rows, 0.0);
}

void SsimPlane::MeasureStrip(std::size_t first, const std::uint8_t* const* x,
                             const std::uint8_t* const* y) {
  if (block_rows_ < std::size_t(kSsimWindow) || width_ < std::size_t(kSsimWindow)) return;
  MeasureStripOf(block_rows_, first, StripRows{x, y});
}

void SsimPlane::EndBlock() {
  if (block_rows_ >= std::size_t(kSsimWindow) && width_ >= std::size_t(kSsimWindow)) {
    AddRowTotals(block_rows_);
  }
  block_rows_ = 0;
}

void SsimPlane::AddBlock(std::size_t rows, const std::uint8_t* x, const std::uint8_t* y,
                         std::size_t stride) {
  BeginBlock(rows);
  std::vector<const std::uint8_t*> at(2 * rows);
  for (std::size_t first = 0; first + std::size_t(kSsimWindow - 1) < width_;
       first += kStripColumns) {
    for (std::size_t r = 0; r < rows; ++r) {
      at[r] = x + r * stride + first;
      at[rows + r] = y + r * stride + first;
    }
    MeasureStrip(first, at.data(), at.data() + rows);
  }
  EndBlock();
}

RowSsim::RowSsim(std::size_t width) {
  planes_.reserve(4);
  for (int p = 0; p < 4; ++p) planes_.emplace_back(width, 255.0, false, SsimSamples::Bytes);
}

namespace {

ZT_VECTOR_CLONES
void SplitChannels(const Colour* colours, std::size_t count, std::uint8_t* red, std::uint8_t* green,
                   std::uint8_t* blue) {
  for (std::size_t i = 0; i < count; ++i) {
    red[i] = std::uint8_t(colours[i] & 0xFFu);
    green[i] = std::uint8_t((colours[i] >> 8) & 0xFFu);
    blue[i] = std::uint8_t((colours[i] >> 16) & 0xFFu);
  }
}

// Three bytes a pixel, each to a row of its own.
ZT_VECTOR_CLONES
void SplitPacked(const std::uint8_t* bytes, std::size_t count, std::uint8_t* first,
                 std::uint8_t* second, std::uint8_t* third) {
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = bytes[3 * i];
    second[i] = bytes[3 * i + 1];
    third[i] = bytes[3 * i + 2];
  }
}

}  // namespace

void RowSsim::AddRow(const Colour* reference, const Colour* distorted,
                     const std::uint8_t* reference_lumas, const std::uint8_t* distorted_lumas) {
  const std::size_t width = planes_[0].Width();
  const Colour* colours[2] = {reference, distorted};
  const std::uint8_t* lumas[2] = {reference_lumas, distorted_lumas};
  for (int which = 0; which < 2; ++which) {
    std::memcpy(planes_[0].NextBytes(which), lumas[which], width);
    SplitChannels(colours[which], width, planes_[1].NextBytes(which), planes_[2].NextBytes(which),
                  planes_[3].NextBytes(which));
  }
  for (SsimPlane& plane : planes_) plane.AddRow();
}

void RowSsim::AddRow(const Colour* reference, const Colour* distorted) {
  const std::size_t width = planes_[0].Width();
  for (auto& lumas : lumas_) lumas.resize(width);
  LumaOfRow(reference, lumas_[0].data(), int(width));
  LumaOfRow(distorted, lumas_[1].data(), int(width));
  AddRow(reference, distorted, lumas_[0].data(), lumas_[1].data());
}

void RowSsim::AddPackedRow(const std::uint8_t* reference, const std::uint8_t* distorted,
                           ChannelOrder order) {
  const std::size_t width = planes_[0].Width();
  const std::uint8_t* packed[2] = {reference, distorted};
  if (order == ChannelOrder::Bgr) {
    // Straight from the bytes: the luminances as the comparison has them, and the channels,
    // where the planes keep them.
    for (int which = 0; which < 2; ++which) {
      LumaOfBgrRow(packed[which], planes_[0].NextBytes(which), int(width));
      SplitPacked(packed[which], width, planes_[3].NextBytes(which), planes_[2].NextBytes(which),
                  planes_[1].NextBytes(which));
    }
    for (SsimPlane& plane : planes_) plane.AddRow();
    return;
  }
  for (int which = 0; which < 2; ++which) {
    colours_[which].resize(width);
    lumas_[which].resize(width);
    const std::uint8_t* p = packed[which];
    Colour* colours = colours_[which].data();
    for (std::size_t x = 0; x < width; ++x, p += 3) colours[x] = MakeColour(p[0], p[1], p[2]);
    LumaOfRow(colours_[which].data(), lumas_[which].data(), int(width));
  }
  AddRow(colours_[0].data(), colours_[1].data(), lumas_[0].data(), lumas_[1].data());
}

std::size_t RowSsim::MemoryFor(std::size_t width) {
  return 4 * SsimPlane::MemoryFor(width, SsimSamples::Bytes) + 2 * width * (sizeof(Colour) + 1);
}

namespace {

// The channel `shift` bits up each of `count` colours.
ZT_VECTOR_CLONES
void ChannelOf(const Colour* colours, std::size_t count, int shift, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = std::uint8_t(colours[i] >> shift);
}

// Every third byte from `bytes` on, `count` of them.
ZT_VECTOR_CLONES
void EveryThirdByte(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = bytes[3 * i];
}

// `count` samples of a row's luminance (plane 0) or 8-bit red, green or blue (planes 1 to 3),
// from column `first` on; the row has `available` columns from there. The luminances of packed
// pixels go in runs of 32 where the row has them, past `count` into `out`'s room (which takes
// 104), so that none is worked out one at a time.
void PlaneSamples(int plane, const BlockRow& row, std::size_t first, std::size_t count,
                  std::size_t available, std::uint8_t* out) {
  if (row.packed == nullptr) {
    const Colour* colours = row.colours + first;
    if (plane == 0) {
      LumaOfRow(colours, out, int(count));
    } else {
      ChannelOf(colours, count, 8 * (plane - 1), out);
    }
    return;
  }
  const std::uint8_t* packed = row.packed + 3 * first;
  const bool bgr = row.order == ChannelOrder::Bgr;
  if (plane == 0) {
    if (bgr) {
      LumaOfBgrRow(packed, out, int(std::min(available, (count + 31) / 32 * 32)));
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = LumaOfPacked<ChannelOrder::Rgb>(packed + 3 * i);
      }
    }
    return;
  }
  // Red is the first byte of a pixel in RGB, the third in BGR.
  const std::size_t at = bgr ? std::size_t(3 - plane) : std::size_t(plane - 1);
  EveryThirdByte(packed + at, count, out);
}

}  // namespace

void RowSsim::AddBlock(const BlockRow* reference, const BlockRow* distorted, std::size_t count) {
  const std::size_t width = planes_[0].Width();
  for (SsimPlane& plane : planes_) plane.BeginBlock(count);
  if (width >= std::size_t(kSsimWindow) && count >= std::size_t(kSsimWindow)) {
    // Each strip's samples of every plane are taken from the rows once, while they are in the
    // cache, and each plane measures the strip from there: [plane][picture][row], a strip's
    // room each.
    constexpr std::size_t kRoom = SsimPlane::kStripColumns + 40;
    strip_.resize(8 * count * kRoom);
    std::vector<const std::uint8_t*> pointers(8 * count);
    for (std::size_t i = 0; i < pointers.size(); ++i) pointers[i] = strip_.data() + i * kRoom;
    const BlockRow* rows[2] = {reference, distorted};
    const std::size_t windows = width - std::size_t(kSsimWindow - 1);
    for (std::size_t first = 0; first < windows; first += SsimPlane::kStripColumns) {
      const std::size_t columns =
          std::min(SsimPlane::kStripColumns, windows - first) + std::size_t(kSsimWindow - 1);
      for (int p = 0; p < 4; ++p) {
        for (int which = 0; which < 2; ++which) {
          for (std::size_t r = 0; r < count; ++r) {
            std::uint8_t* out =
                strip_.data() + ((2 * std::size_t(p) + std::size_t(which)) * count + r) * kRoom;
            PlaneSamples(p, rows[which][r], first, columns, width - first, out);
          }
        }
      }
      for (std::size_t p = 0; p < 4; ++p) {
        planes_[p].MeasureStrip(first, pointers.data() + 2 * p * count,
                                pointers.data() + (2 * p + 1) * count);
      }
    }
  }
  for (SsimPlane& plane : planes_) plane.EndBlock();
}

void RowSsim::Restart() {
  for (SsimPlane& plane : planes_) plane.Restart();
}

void RowSsim::Merge(const RowSsim& other) {
  for (std::size_t p = 0; p < planes_.size(); ++p) planes_[p].Merge(other.planes_[p]);
}

SsimFigures RowSsim::Figures() const {
  SsimFigures figures;
  figures.luma = planes_[0].Sum().Mean();
  for (std::size_t c = 0; c < 3; ++c) figures.channels[c] = planes_[c + 1].Sum().Mean();
  return figures;
}

std::string FormatSsim(const std::optional<double>& ssim, const std::string& separator) {
  if (!ssim) return "—";
  // In whole millionths, so that no C library locale (which a metafile's Qt may have set)
  // has a say in the digits.
  const double value = *ssim;
  const auto millionths = static_cast<std::int64_t>(std::llround(std::fabs(value) * 1e6));
  std::string fraction = std::to_string(millionths % 1000000);
  fraction.insert(0, 6 - fraction.size(), '0');
  const std::string sign = value < 0 && millionths != 0 ? "-" : "";
  return sign + std::to_string(millionths / 1000000) + separator + fraction;
}
