// The window at work on the offscreen platform:
//  - CalcClick: from pressing "Расчет" to the result painted, for two 8000 x 6000 24-bit
//    pictures in the slots; MeasureOnly is the measurement alone on the same pictures.
//  - ScrollHugePicture: one scroll step of a 30000 x 20000 picture with the newly exposed part
//    painted; "peak RSS growth" shows that painting converts only what is exposed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdint>
#include <random>

#include "measure/Psnr.h"
#include "ui/Application.h"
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

BENCHMARK(CalcClick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeasureOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScrollHugePicture)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
