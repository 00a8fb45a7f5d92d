#include "measure/Ssim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "measure/LumaSimd.h"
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

namespace {

// Four doubles as one value: GCC's vector extension, which the AVX2 clone of each kernel keeps
// in one register and the baseline in two. Every lane does what a scalar double would do, in
// the same order and without fused multiply-adds, so both clones give the same bits.
// The helpers below pass them by value; they are inlined and never cross a call boundary, so
// the warning about the baseline's calling convention for 32-byte vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;

inline Lanes Load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
inline Lanes Splat(double x) { return Lanes{x, x, x, x}; }

// Output windows are worked out a tile of this many columns at a time, so that the five sums
// of a tile stay in the first-level cache between the two passes.
constexpr std::size_t kTile = 256;
// The sums a tile needs: its columns and the 10 to their right, rounded up to whole vectors.
constexpr std::size_t kTileSums = kTile + 12;
// Past the end of a ring row and of a tile's sums, room for the last vector to run over.
constexpr std::size_t kOverrun = 8;

// The window sums down the columns [first, first + count) of the 11 rows x[0..10], y[0..10]:
// sum w x, sum w y, sum w x^2, sum w y^2, sum w x y, into sums[0..4] from index 0. The weights
// are symmetric, so rows k and 10 - k are added before they are weighed: a picture read from
// the bottom up gives the same bits as from the top down. Products of samples are whole
// numbers below 2^32 and their pairs' sums below 2^33, so only the weighing rounds.
// Two versions, one column at a time and four with AVX2, doing the same operations in the same
// order without fused multiply-adds: the same bits on every processor.
void ColumnSumsPortable(const std::uint16_t* const* x, const std::uint16_t* const* y,
                        std::size_t first, std::size_t count, const double* w,
                        double* const* sums) {
  for (std::size_t j = first; j < first + count; ++j) {
    const double xc = x[5][j], yc = y[5][j];
    double sx = w[5] * xc, sy = w[5] * yc, sxx = w[5] * (xc * xc), syy = w[5] * (yc * yc),
           sxy = w[5] * (xc * yc);
    for (int k = 4; k >= 0; --k) {
      const double a = x[k][j], b = x[10 - k][j], c = y[k][j], d = y[10 - k][j];
      sx += w[k] * (a + b);
      sy += w[k] * (c + d);
      sxx += w[k] * (a * a + b * b);
      syy += w[k] * (c * c + d * d);
      sxy += w[k] * (a * c + b * d);
    }
    const std::size_t at = j - first;
    sums[0][at] = sx;
    sums[1][at] = sy;
    sums[2][at] = sxx;
    sums[3][at] = syy;
    sums[4][at] = sxy;
  }
}

#ifdef ZT_HAVE_AVX2_PATH

// Four 16-bit samples as doubles.
__attribute__((target("avx2"))) inline __m256d FourSamples(const std::uint16_t* p) {
  return _mm256_cvtepi32_pd(
      _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Rounds of four columns; the columns left over go the portable way.
__attribute__((target("avx2"))) void ColumnSumsAvx2(const std::uint16_t* const* x,
                                                    const std::uint16_t* const* y,
                                                    std::size_t first, std::size_t count,
                                                    const double* w, double* const* sums) {
  const __m256d w5 = _mm256_set1_pd(w[5]);
  std::size_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m256d xc = FourSamples(x[5] + first + j), yc = FourSamples(y[5] + first + j);
    __m256d sx = _mm256_mul_pd(w5, xc), sy = _mm256_mul_pd(w5, yc),
            sxx = _mm256_mul_pd(w5, _mm256_mul_pd(xc, xc)),
            syy = _mm256_mul_pd(w5, _mm256_mul_pd(yc, yc)),
            sxy = _mm256_mul_pd(w5, _mm256_mul_pd(xc, yc));
    for (int k = 4; k >= 0; --k) {
      const __m256d wk = _mm256_set1_pd(w[k]);
      const __m256d a = FourSamples(x[k] + first + j), b = FourSamples(x[10 - k] + first + j);
      const __m256d c = FourSamples(y[k] + first + j), d = FourSamples(y[10 - k] + first + j);
      sx = _mm256_add_pd(sx, _mm256_mul_pd(wk, _mm256_add_pd(a, b)));
      sy = _mm256_add_pd(sy, _mm256_mul_pd(wk, _mm256_add_pd(c, d)));
      sxx = _mm256_add_pd(
          sxx, _mm256_mul_pd(wk, _mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b))));
      syy = _mm256_add_pd(
          syy, _mm256_mul_pd(wk, _mm256_add_pd(_mm256_mul_pd(c, c), _mm256_mul_pd(d, d))));
      sxy = _mm256_add_pd(
          sxy, _mm256_mul_pd(wk, _mm256_add_pd(_mm256_mul_pd(a, c), _mm256_mul_pd(b, d))));
    }
    _mm256_storeu_pd(sums[0] + j, sx);
    _mm256_storeu_pd(sums[1] + j, sy);
    _mm256_storeu_pd(sums[2] + j, sxx);
    _mm256_storeu_pd(sums[3] + j, syy);
    _mm256_storeu_pd(sums[4] + j, sxy);
  }
  if (j < count) {
    double* rest[5];
    for (int q = 0; q < 5; ++q) rest[q] = sums[q] + j;
    ColumnSumsPortable(x, y, first + j, count - j, w, rest);
  }
}

#endif

void ColumnSums(const std::uint16_t* const* x, const std::uint16_t* const* y, std::size_t first,
                std::size_t count, const double* weights, double* const* sums) {
#ifdef ZT_HAVE_AVX2_PATH
  if (HasAvx2()) {
    ColumnSumsAvx2(x, y, first, count, weights, sums);
    return;
  }
#endif
  ColumnSumsPortable(x, y, first, count, weights, sums);
}

// The same sums across: window i of the tile weighs column sums i ... i + 10. Then each
// window's value, in the order of the definition's terms.
ZT_VECTOR_CLONES
void WindowValues(const double* const* sums, std::size_t count, const double* weights, double c1,
                  double c2, double* values) {
  const Lanes w5 = Splat(weights[5]);
  const Lanes two = Splat(2.0), k1 = Splat(c1), k2 = Splat(c2);
  for (std::size_t i = 0; i < count; i += kLanes) {
    Lanes m[5];
    for (int q = 0; q < 5; ++q) {
      const double* s = sums[q] + i;
      Lanes total = w5 * Load(s + 5);
      for (int k = 4; k >= 0; --k) total += Splat(weights[k]) * (Load(s + k) + Load(s + 10 - k));
      m[q] = total;
    }
    const Lanes mx = m[0], my = m[1];
    const Lanes vx = m[2] - mx * mx, vy = m[3] - my * my, vxy = m[4] - mx * my;
    const Lanes a1 = two * mx * my + k1, a2 = two * vxy + k2;
    const Lanes b1 = mx * mx + my * my + k1, b2 = vx + vy + k2;
    Store(values + i, (a1 * a2) / (b1 * b2));
  }
}

}  // namespace

SsimPlane::SsimPlane(std::size_t width, double peak)
    : width_(width),
      stride_(width + kOverrun),
      c1_((0.01 * peak) * (0.01 * peak)),
      c2_((0.03 * peak) * (0.03 * peak)) {
  for (auto& rows : rows_) rows.assign(stride_ * kSsimWindow, 0);
  if (width_ >= std::size_t(kSsimWindow)) {
    sums_.assign(5 * (kTileSums + kOverrun), 0.0);
    map_.assign(kTile + kOverrun, 0.0);
  }
}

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
  const std::size_t windows = width_ - std::size_t(kSsimWindow - 1);
  // Four running totals in a fixed pattern: the row's total comes out the same every time.
  double totals[4] = {0, 0, 0, 0};
  for (std::size_t first = 0; first < windows; first += kTile) {
    const std::size_t count = std::min(kTile, windows - first);
    ColumnSums(x, y, first, count + kSsimWindow - 1, weights, sums);
    WindowValues(sums, count, weights, c1_, c2_, map_.data());
    for (std::size_t i = 0; i < count; ++i) totals[i % 4] += map_[i];
  }
  sum_.AddRowTotal((totals[0] + totals[1]) + (totals[2] + totals[3]), windows);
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
