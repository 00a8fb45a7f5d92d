// The measurement over two in-memory 8000 x 6000 pictures with 24-bit rows, beside the floor:
// one plain pass over every byte of both pictures. Prints Mpixel/s for each and the ratio of
// the measurement's time to the floor's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "measure/Psnr.h"
#include "picture/Raster.h"

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

Raster MakePicture(std::uint32_t seed) {
  Raster raster = Raster::Create(kWidth, kHeight, RasterFormat::Bgr24);
  std::mt19937 random(seed);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (std::size_t i = 0; i < raster.Stride(); i += 4) {
      const std::uint32_t bits = random();
      for (int k = 0; k < 4 && i + k < raster.Stride(); ++k) row[i + k] = bits >> (8 * k);
    }
  }
  return raster;
}

const Raster& Picture1() {
  static const Raster raster = MakePicture(1);
  return raster;
}
const Raster& Picture2() {
  static const Raster raster = MakePicture(2);
  return raster;
}

// The same pictures, offered one pixel at a time only.
class PerPixel final : public PixelSource {
 public:
  explicit PerPixel(const Raster& raster) : raster_(raster) {}
  int Width() const override { return raster_.Width(); }
  int Height() const override { return raster_.Height(); }
  Colour PixelAt(int x, int y) const override { return raster_.PixelAt(x, y); }

 private:
  const Raster& raster_;
};

void SetRate(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Floor(benchmark::State& state) {
  const Raster& a = Picture1();
  const Raster& b = Picture2();
  for (auto _ : state) {
    // Eight bytes a load, summed as words: as little work per byte as a read can be.
    std::uint64_t sum = 0;
    for (const Raster* r : {&a, &b}) {
      for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = r->Row(y);
        for (std::size_t i = 0; i + 8 <= r->Stride(); i += 8) {
          std::uint64_t word;
          std::memcpy(&word, row + i, 8);
          sum += word;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state);
}

void Measure(benchmark::State& state, BufferAllocator& allocator) {
  const Raster& a = Picture1();
  const Raster& b = Picture2();
  for (auto _ : state) {
    const PsnrOutcome outcome = MeasurePsnr(a, b, allocator);
    benchmark::DoNotOptimize(outcome.psnr);
  }
  SetRate(state);
}

void MeasureHugePages(benchmark::State& state) { Measure(state, SystemBufferAllocator()); }
void MeasurePlainPages(benchmark::State& state) { Measure(state, PlainBufferAllocator()); }

void MeasurePerPixel(benchmark::State& state) {
  const PerPixel a(Picture1());
  const PerPixel b(Picture2());
  for (auto _ : state) {
    const PsnrOutcome outcome = MeasurePsnr(a, b);
    benchmark::DoNotOptimize(outcome.psnr);
  }
  SetRate(state);
}

BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeasureHugePages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeasurePlainPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeasurePerPixel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's time per iteration so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto floor = reporter.seconds.find("Floor");
  if (floor != reporter.seconds.end() && floor->second > 0) {
    for (const auto& [name, seconds] : reporter.seconds) {
      if (name != "Floor")
        std::printf("%s / Floor = %.2f\n", name.c_str(), seconds / floor->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
