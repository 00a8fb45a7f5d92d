// The open dialog's preview while the user moves through a folder of large pictures: each step
// previews the next of four 8000 x 6000 bitmaps in the pane's usual size, as the dialog does
// when the highlight moves. Kinds: 24-bit uncompressed (144 MB a file) and RLE8.
//  - PreviewNext: what the pane does now (ReadThumbnail: only the rows shown are read).
//  - LoadWholeThenScale: reading the whole picture and scaling it, for comparison.
// The files are written once into a temporary folder and stay in the page cache, so the times
// are for a warm cache; "peak RSS growth" shows what a step claims.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "picture/Picture.h"
#include "picture/qt/RasterImage.h"
#include "picture/qt/Thumbnail.h"
#include "testutils/BmpWriter.h"
#include "ui/Application.h"
#include "ui/PicturePreview.h"

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;
constexpr int kFiles = 4;

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// BITMAPFILEHEADER, BITMAPINFOHEADER and a grey colour table of `colours` entries.
QByteArray Headers(int bits, int compression, qsizetype data_size, int colours) {
  testutils::DibSpec s;
  s.width = kWidth;
  s.height = kHeight;
  s.bit_count = unsigned(bits);
  s.compression = std::uint32_t(compression);
  s.image_size = std::uint32_t(data_size);
  s.pixels_per_metre = 0;
  s.colours_used = std::uint32_t(colours);
  for (int i = 0; i < colours; ++i) s.palette.push_back(Colour(i * 0x010101));
  const testutils::Bytes b = testutils::BmpHeaders(s, std::size_t(data_size));
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Four files of one kind in `dir`; their paths.
std::vector<QString> WriteFolder(const QTemporaryDir& dir, bool rle) {
  std::vector<QString> paths;
  for (int k = 0; k < kFiles; ++k) {
    const QString path = dir.filePath(QStringLiteral("%1-%2.bmp").arg(rle ? "rle" : "rgb").arg(k));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    if (rle) {
      QByteArray stream;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 250) stream += char(250) + QByteArray(1, char(x + y + k));
        stream += QByteArray(2, '\0');
      }
      stream += QByteArray("\0\1", 2);
      file.write(Headers(8, 1, stream.size(), 256) + stream);
    } else {
      const qsizetype stride = qsizetype(kWidth) * 3;
      file.write(Headers(24, 0, stride * kHeight, 0));
      QByteArray row(stride, '\0');
      for (int y = 0; y < kHeight; ++y) {
        for (qsizetype i = 0; i < stride; ++i) row[i] = char(i + y + k);
        file.write(row);
      }
    }
    paths.push_back(path);
  }
  return paths;
}

struct Folder {
  QTemporaryDir dir;
  std::vector<QString> rgb = WriteFolder(dir, false);
  std::vector<QString> rle = WriteFolder(dir, true);
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void PreviewNext(benchmark::State& state) {
  const std::vector<QString>& paths = state.range(0) ? TheFolder().rle : TheFolder().rgb;
  PicturePreview preview;
  preview.resize(300, 400);  // the pane beside the file list at the dialog's usual size
  preview.show();
  const long before = PeakRssKiB();
  std::size_t next = 0;
  for (auto _ : state) {
    preview.Preview(paths[next]);
    next = (next + 1) % paths.size();
  }
  if (preview.Shown().isEmpty()) state.SkipWithError("nothing previewed");
  state.counters["peak RSS growth KiB"] = double(PeakRssKiB() - before);
}

void LoadWholeThenScale(benchmark::State& state) {
  const std::vector<QString>& paths = state.range(0) ? TheFolder().rle : TheFolder().rgb;
  std::size_t next = 0;
  for (auto _ : state) {
    const Picture picture = Picture::Load(QFile::encodeName(paths[next]).toStdString());
    const Raster& raster = picture.Bitmap();
    const QImage whole = RasterRegion(raster, QRect(0, 0, raster.Width(), raster.Height()));
    benchmark::DoNotOptimize(whole.scaled(QSize(600, 800), Qt::KeepAspectRatio).size());
    next = (next + 1) % paths.size();
  }
}

BENCHMARK(PreviewNext)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("rle")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LoadWholeThenScale)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("rle")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
