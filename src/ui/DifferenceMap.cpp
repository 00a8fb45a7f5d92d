#include "ui/DifferenceMap.h"

#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "measure/Cores.h"
#include "measure/DiffMap.h"
#include "measure/Luma.h"
#include "measure/Ssim.h"
#include "ui/BackgroundWork.h"

namespace {

// The overview's longer side is at most this many pixels.
constexpr int kOverviewSide = 2048;
// Rows a thread takes at a time for the SSIM, each band read with the 10 rows below it.
constexpr int kSsimBand = 256;

QList<QRgb> PaletteTable() {
  QList<QRgb> table;
  for (const DiffMapRgb& rgb : DiffMapPalette()) table.append(qRgb(rgb[0], rgb[1], rgb[2]));
  return table;
}

// Runs band(thread, b) for every band b of [0, bands) on up to every core, each thread taking
// the next band as it finishes one, and stops at a band's start when the work is cancelled. The
// first failure stops the others at their next band and is raised here once all have ended.
template <class Band>
void ShareBands(int bands, int threads, WorkProgress& progress, const Band& band) {
  std::atomic<int> next_band{0};
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
  const auto work = [&](int index) {
    try {
      for (int b = next_band++; b < bands; b = next_band++) {
        progress.StopIfCancelled();
        band(index, b);
      }
    } catch (...) {
      errors[std::size_t(index)] = std::current_exception();
      next_band = bands;  // the others stop at their next band
    }
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) helpers.emplace_back(work, i);
  work(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  progress.StopIfCancelled();
}

int ThreadsFor(int bands) { return std::clamp(int(CoresAvailable()), 1, bands); }

// The SSIM of the two pictures' luminances, as the command line has it: threads take bands of
// rows, each read with the 10 below it so that every window is counted once, in fixed point, so
// that the bands' order does not change a bit. `rows_done` goes on from the map's pass.
std::optional<double> LumaSsim(const PixelSource& reference, const PixelSource& distorted,
                               WorkProgress& progress, std::atomic<std::uint64_t>& rows_done) {
  const int width = reference.Width();
  const int height = reference.Height();
  if (width < kSsimWindow || height < kSsimWindow) return std::nullopt;
  const int bands = (height + kSsimBand - 1) / kSsimBand;
  const int threads = ThreadsFor(bands);
  std::vector<SsimPlane> planes(std::size_t(threads),
                                SsimPlane(std::size_t(width), 255, false, SsimSamples::Bytes));
  std::vector<std::vector<Colour>> colours(std::size_t(threads),
                                           std::vector<Colour>(static_cast<std::size_t>(width)));
  const PixelSource* sources[2] = {&reference, &distorted};
  ShareBands(bands, threads, progress, [&](int thread, int band) {
    SsimPlane& plane = planes[std::size_t(thread)];
    std::vector<Colour>& row = colours[std::size_t(thread)];
    plane.Restart();
    const int first = band * kSsimBand;
    const int end = std::min(height, first + kSsimBand + kSsimWindow - 1);
    for (int y = first; y < end; ++y) {
      for (int which = 0; which < 2; ++which) {
        sources[which]->ReadRow(y, row.data());
        LumaOfRow(row.data(), plane.NextBytes(which), width);
      }
      plane.AddRow();
    }
    progress.Report(rows_done += std::uint64_t(std::min(height, first + kSsimBand) - first),
                    2 * std::uint64_t(height));
  });
  for (std::size_t i = 1; i < planes.size(); ++i) planes[0].Merge(planes[i]);
  return planes[0].Sum().Mean();
}

}  // namespace

DifferenceMap MakeDifferenceMap(const PixelSource& reference, const PixelSource& distorted,
                                WorkProgress& progress) {
  const int width = reference.Width();
  const int height = reference.Height();
  DifferenceMap result;
  result.map = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_Indexed8);
  if (result.map.isNull()) throw std::bad_alloc();
  result.map.setColorTable(PaletteTable());
  result.map.fill(0);
  result.overview_step = std::max(1, (std::max(width, height) + kOverviewSide - 1) / kOverviewSide);
  const int step = result.overview_step;
  result.overview = QImage(std::max(1, (width + step - 1) / step),
                           std::max(1, (height + step - 1) / step), QImage::Format_Indexed8);
  if (result.overview.isNull()) throw std::bad_alloc();
  result.overview.setColorTable(PaletteTable());
  result.overview.fill(0);
  if (width == 0 || height == 0) return result;

  const DiffMapLegend legend = DiffMapLegendFor(std::uint64_t(width), std::uint64_t(height));
  // The rows are reached from the first, once: QImage's own row access may copy and counts
  // its calls, which no two threads may do at once.
  uchar* const map_bits = result.map.bits();
  const qsizetype map_stride = result.map.bytesPerLine();
  uchar* const overview_bits = result.overview.bits();
  const qsizetype overview_stride = result.overview.bytesPerLine();
  // Threads take bands of whole overview rows, so that no two write the same overview pixel.
  const int bands = (height + step - 1) / step;
  const int threads = ThreadsFor(bands);
  std::atomic<std::uint64_t> rows_done{0};
  std::vector<RowComparison> comparisons(static_cast<std::size_t>(threads),
                                         RowComparison{static_cast<std::uint64_t>(width)});
  std::vector<std::vector<Colour>> rows(2 * std::size_t(threads),
                                        std::vector<Colour>(static_cast<std::size_t>(width)));
  ShareBands(bands, threads, progress, [&](int thread, int band) {
    RowComparison& comparison = comparisons[std::size_t(thread)];
    Colour* const reference_row = rows[2 * std::size_t(thread)].data();
    Colour* const distorted_row = rows[2 * std::size_t(thread) + 1].data();
    uchar* overview_row = overview_bits + band * overview_stride;
    for (int y = band * step; y < std::min(height, (band + 1) * step); ++y) {
      reference.ReadRow(y, reference_row);
      distorted.ReadRow(y, distorted_row);
      comparison.AddRow(reference_row, distorted_row);
      uchar* indices = map_bits + y * map_stride;
      DifferencesOf(comparison.Lumas(0), comparison.Lumas(1), std::uint64_t(width), indices);
      DrawDiffMapRow(indices, std::uint64_t(width), std::uint64_t(height), std::uint64_t(y), legend,
                     indices);
      for (int block = 0, x = 0; x < width; ++block) {
        const int end = std::min(width, x + step);
        uchar largest = overview_row[block];
        for (; x < end; ++x) largest = std::max(largest, indices[x]);
        overview_row[block] = largest;
      }
    }
    progress.Report(rows_done += std::uint64_t(std::min(height, (band + 1) * step) - band * step),
                    2 * std::uint64_t(height));
  });

  RowComparison total{static_cast<std::uint64_t>(width)};
  for (const RowComparison& comparison : comparisons) total.Merge(comparison);
  result.figures = total.Figures();
  result.figures.height = std::uint64_t(height);
  result.ssim = LumaSsim(reference, distorted, progress, rows_done);
  return result;
}

QImage DifferenceMapColours(const QImage& map) {
  return map.convertToFormat(QImage::Format_RGB888);
}

bool SaveDifferenceMap(const QImage& map, const QString& path) {
  QImageWriter writer(path, "png");
  writer.setText(QStringLiteral("Comment"), QString::fromLatin1(kDiffMapDescription));
  return writer.write(DifferenceMapColours(map));
}
