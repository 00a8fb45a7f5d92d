#include "measure/Ssim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
#include "measure/SsimLanes.inc"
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
// Eight 16-bit samples as doubles. (The masked conversion, all lanes kept, is the plain one:
// GCC 12 warns of the plain one's placeholder for the lanes a mask would keep.)
inline Lanes Samples(const std::uint16_t* p) {
  return Lanes(_mm512_maskz_cvtepi32_pd(
      0xFF, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))));
}
#include "measure/SsimLanes.inc"
}  // namespace ssim_avx512
#pragma GCC pop_options

#endif

const std::vector<SsimKernel>& SsimKernels() {
  static const std::vector<SsimKernel> kernels = [] {
    std::vector<SsimKernel> found;
#ifdef ZT_SSIM_VECTOR_KERNELS
    const bool fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (fma && __builtin_cpu_supports("avx512f")) {
      found.push_back({"avx512", ssim_avx512::ColumnSums, ssim_avx512::WindowValues});
    }
    if (fma) {
      found.push_back({"avx2", ssim_avx2::ColumnSums, ssim_avx2::WindowValues});
    }
#endif
    found.push_back({"portable", ssim_portable::ColumnSums, ssim_portable::WindowValues});
    return found;
  }();
  return kernels;
}

namespace {

// Output windows are worked out a tile of this many columns at a time, so that the five sums
// of a tile stay in the first-level cache between the two passes. A whole number of every
// kernel's vectors.
constexpr std::size_t kTile = 256;
// The sums a tile needs: its columns and the 10 to their right.
constexpr std::size_t kTileSums = kTile + kSsimWindow - 1;
// Past the end of a ring row, of a tile's sums and of its values, room for the kernels' whole
// vectors to run over (see SsimKernel): the widest has 8 lanes.
constexpr std::size_t kOverrun = 8 + kSsimWindow - 1;

}  // namespace

SsimPlane::SsimPlane(std::size_t width, double peak, bool contrast_structure)
    : width_(width),
      stride_(width + kOverrun),
      c1_((0.01 * peak) * (0.01 * peak)),
      c2_((0.03 * peak) * (0.03 * peak)) {
  for (auto& rows : rows_) rows.assign(stride_ * kSsimWindow, 0);
  if (width_ >= std::size_t(kSsimWindow)) {
    sums_.assign(5 * (kTileSums + kOverrun), 0.0);
    map_.assign(kTile + kOverrun, 0.0);
    if (contrast_structure) cs_map_.assign(kTile + kOverrun, 0.0);
  }
}

namespace {

// Four running totals in a fixed pattern, window i of a row into total i % 4 (tiles are whole
// numbers of 4): the row's total comes out the same every time.
struct RowTotal {
  double t0 = 0, t1 = 0, t2 = 0, t3 = 0;

  void Add(const double* values, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      t0 += values[i];
      t1 += values[i + 1];
      t2 += values[i + 2];
      t3 += values[i + 3];
    }
    if (i < count) t0 += values[i++];
    if (i < count) t1 += values[i++];
    if (i < count) t2 += values[i];
  }
  double Total() const { return (t0 + t1) + (t2 + t3); }
};

}  // namespace

void SsimPlane::AddRow() {
  ++filled_;
  if (filled_ < std::uint64_t(kSsimWindow) || width_ < std::size_t(kSsimWindow)) return;
  // The ring's 11 rows, oldest first.
  const std::uint16_t* x[kSsimWindow];
  const std::uint16_t* y[kSsimWindow];
  for (std::size_t k = 0; k < std::size_t(kSsimWindow); ++k) {
    const std::size_t slot = std::size_t((filled_ + k) % kSsimWindow) * stride_;
    x[k] = rows_[0].data() + slot;
    y[k] = rows_[1].data() + slot;
  }
  double* sums[5];
  for (std::size_t q = 0; q < 5; ++q) sums[q] = sums_.data() + q * (kTileSums + kOverrun);
  const double* weights = SsimWeights().data();
  const SsimKernel& kernel = SsimKernels().front();
  const std::size_t windows = width_ - std::size_t(kSsimWindow - 1);
  double* cs = cs_map_.empty() ? nullptr : cs_map_.data();
  RowTotal total, cs_total;
  for (std::size_t first = 0; first < windows; first += kTile) {
    const std::size_t count = std::min(kTile, windows - first);
    kernel.column_sums(x, y, first, count + kSsimWindow - 1, weights, sums);
    kernel.window_values(sums, count, weights, c1_, c2_, map_.data(), cs);
    total.Add(map_.data(), count);
    if (cs != nullptr) cs_total.Add(cs, count);
  }
  sum_.AddRowTotal(total.Total(), windows);
  if (cs != nullptr) cs_sum_.AddRowTotal(cs_total.Total(), windows);
}

RowSsim::RowSsim(std::size_t width) {
  planes_.reserve(4);
  for (int p = 0; p < 4; ++p) planes_.emplace_back(width, 255.0);
}

namespace {

ZT_VECTOR_CLONES
void WidenBytes(const std::uint8_t* bytes, std::size_t count, std::uint16_t* samples) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = bytes[i];
}

ZT_VECTOR_CLONES
void WidenChannels(const Colour* colours, std::size_t count, std::uint16_t* red,
                   std::uint16_t* green, std::uint16_t* blue) {
  for (std::size_t i = 0; i < count; ++i) {
    red[i] = std::uint16_t(colours[i] & 0xFFu);
    green[i] = std::uint16_t((colours[i] >> 8) & 0xFFu);
    blue[i] = std::uint16_t((colours[i] >> 16) & 0xFFu);
  }
}

}  // namespace

void RowSsim::AddRow(const Colour* reference, const Colour* distorted,
                     const std::uint8_t* reference_lumas, const std::uint8_t* distorted_lumas) {
  const std::size_t width = planes_[0].Width();
  const Colour* colours[2] = {reference, distorted};
  const std::uint8_t* lumas[2] = {reference_lumas, distorted_lumas};
  for (int which = 0; which < 2; ++which) {
    WidenBytes(lumas[which], width, planes_[0].NextRow(which));
    WidenChannels(colours[which], width, planes_[1].NextRow(which), planes_[2].NextRow(which),
                  planes_[3].NextRow(which));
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
  for (int which = 0; which < 2; ++which) {
    colours_[which].resize(width);
    lumas_[which].resize(width);
    const std::uint8_t* p = packed[which];
    Colour* colours = colours_[which].data();
    for (std::size_t x = 0; x < width; ++x, p += 3) {
      colours[x] =
          order == ChannelOrder::Bgr ? MakeColour(p[2], p[1], p[0]) : MakeColour(p[0], p[1], p[2]);
    }
    LumaOfRow(colours_[which].data(), lumas_[which].data(), int(width));
  }
  AddRow(colours_[0].data(), colours_[1].data(), lumas_[0].data(), lumas_[1].data());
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
