// Playback time of every metafile of the third-party corpora, each read and drawn at its
// natural size: one benchmark per file, named after it. Skips with a message when the corpora
// are absent. The slowest file must stay well under a second.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"

namespace {

namespace fs = std::filesystem;

void Play(benchmark::State& state, const fs::path& path) {
  const FileSource file(path.string());
  const bool emf = path.extension() == ".emf";
  for (auto _ : state) {
    try {
      const Raster raster = emf ? RenderEmf(file) : RenderWmf(file);
      benchmark::DoNotOptimize(raster.Width());
    } catch (const PictureError& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
}

void RegisterFolder(const fs::path& dir, const std::string& extension) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::fprintf(stderr, "corpus folder %s absent: no benchmarks for it\n", dir.c_str());
    return;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    benchmark::RegisterBenchmark(("Play/" + path.filename().string()).c_str(),
                                 [path](benchmark::State& state) { Play(state, path); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  const fs::path corpora(ZT_CORPORA_DIR);
  RegisterFolder(corpora / "libemf2svg" / "emf", ".emf");
  RegisterFolder(corpora / "libemf2svg" / "emf-corrupted", ".emf");
  RegisterFolder(corpora / "libwmf" / "examples", ".wmf");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
