// The window at work on the offscreen platform:
//  - CalcClick: from pressing "Расчет" to the result painted, for two 8000 x 6000 24-bit
//    pictures in the slots; MeasureOnly is the measurement alone on the same pictures.
//  - ScrollHugePicture: one scroll step of a 30000 x 20000 picture with the newly exposed part
//    painted; "peak RSS growth" shows that painting converts only what is exposed.
//  - OpenDifferences/W/H: from «Показать различия» to the difference window shown and painted,
//    for two W x H 24-bit pictures; "longest stall ms" is the longest the window went without
//    handling its events meanwhile (the map is made off the interface thread).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "measure/Psnr.h"
#include "ui/Application.h"
#include "ui/DifferenceWindow.h"
#include "ui/ImageSlot.h"
#include "ui/Main.h"
#include "ui/PictureView.h"

namespace {

Raster RandomPicture(int width, int height, std::uint32_t seed) {
  Raster raster = Raster::Create(width, height, RasterFormat::Bgr24);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (std::size_t i = 0; i < raster.Stride(); ++i) row[i] = std::uint8_t(random());
  }
  return raster;
}

// A picture of noise, quick to make at any size: each byte the next of a xorshift sequence.
Raster NoisePicture(int width, int height, std::uint64_t seed) {
  Raster raster = Raster::Create(width, height, RasterFormat::Bgr24);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15u + 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (std::size_t i = 0; i + 8 <= raster.Stride(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(row + i, &state, 8);
    }
  }
  return raster;
}

TForm1* form = nullptr;

template <class T>
T* Component(const char* name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void LoadTwoPictures() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  Slot1(*form).Show(QStringLiteral("/bench/one.bmp"),
                    Picture(PictureKind::Bitmap, RandomPicture(8000, 6000, 1)));
  Slot2(*form).Show(QStringLiteral("/bench/two.bmp"),
                    Picture(PictureKind::Bitmap, RandomPicture(8000, 6000, 2)));
}

void CalcClick(benchmark::State& state) {
  LoadTwoPictures();
  for (auto _ : state) {
    state.PauseTiming();
    Component<QLabel>("LabelPSNR")->clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    Component<QPushButton>("ButtonCalc")->click();
    QCoreApplication::processEvents();  // the label repaints
  }
  if (Component<QLabel>("LabelPSNR")->text().isEmpty()) state.SkipWithError("no result shown");
  state.SetLabel(Component<QLabel>("LabelPSNR")->text().toStdString() + " dB");
}

void MeasureOnly(benchmark::State& state) {
  LoadTwoPictures();
  for (auto _ : state) {
    const PsnrOutcome outcome =
        MeasurePsnr(Component<PictureView>("Image1")->GetPicture().Pixels(),
                    Component<PictureView>("Image2")->GetPicture().Pixels());
    benchmark::DoNotOptimize(outcome.psnr);
  }
}

void ScrollHugePicture(benchmark::State& state) {
  Raster raster = Raster::Create(30000, 20000, RasterFormat::Indexed1);
  raster.Colours()[1] = MakeColour(255, 255, 255);
  for (int y = 0; y < raster.Height(); y += 7) raster.Row(y)[0] = 0xAA;
  Slot1(*form).Show(QStringLiteral("/bench/huge.bmp"),
                    Picture(PictureKind::Bitmap, std::move(raster)));
  QScrollArea* box = Component<QScrollArea>("ScrollBox1");
  QCoreApplication::processEvents();
  const long before = PeakRssKiB();
  int step = 0;
  for (auto _ : state) {
    step = (step + 97) % 19000;
    box->horizontalScrollBar()->setValue(step);
    box->verticalScrollBar()->setValue(step * 2 / 3);
    box->viewport()->repaint();
  }
  state.counters["peak RSS growth KiB"] = double(PeakRssKiB() - before);
  Slot1(*form).Show(QString(), Picture());
}

void OpenDifferences(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  Slot1(*form).Show(QStringLiteral("/bench/reference.bmp"),
                    Picture(PictureKind::Bitmap, NoisePicture(width, height, 1)));
  Slot2(*form).Show(QStringLiteral("/bench/distorted.bmp"),
                    Picture(PictureKind::Bitmap, NoisePicture(width, height, 2)));
  QCoreApplication::processEvents();
  auto* show = form->findChild<QAction*>(QStringLiteral("ShowDifferences"));
  // The gaps between the ticks of a 5 ms timer: how long the window could not answer.
  QElapsedTimer since_tick;
  qint64 longest_stall = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout,
                   [&] { longest_stall = std::max(longest_stall, since_tick.restart()); });
  for (auto _ : state) {
    since_tick.start();
    ticks.start(5);
    show->trigger();
    DifferenceWindow* window = form->Differences();
    if (window == nullptr) {
      state.SkipWithError("no difference window");
      break;
    }
    window->repaint();
    ticks.stop();
    state.PauseTiming();
    window->close();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["longest stall ms"] = double(longest_stall);
  Slot1(*form).Show(QString(), Picture());
  Slot2(*form).Show(QString(), Picture());
}

BENCHMARK(CalcClick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeasureOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScrollHugePicture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OpenDifferences)
    ->Args({8000, 6000})
    ->Args({30000, 20000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application application(argc, argv);
  TForm1 window;
  window.show();
  form = &window;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
