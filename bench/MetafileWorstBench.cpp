// Plays each crafted worst case of bench/WorstMetafiles at its natural size, in a process of
// its own, and prints its size, its playback time and the process's peak memory. Goal: no case
// plays for more than 2 s, and none takes more memory than its output raster plus a few tens
// of MB. Usage: metafile_worst_bench [name-substring]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "WorstMetafiles.h"
#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"

namespace {

// In the child: plays the case and writes "seconds width height skipped refused" to `out`.
void PlayCase(const worst_metafiles::Case& c, int out) {
  const std::vector<std::uint8_t> bytes = c.make();
  static int argc = 1;
  static char name[] = "metafile_worst_bench";
  static char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  const MemorySource file(bytes);
  PlaybackStats stats;
  const auto start = std::chrono::steady_clock::now();
  int width = 0;
  int height = 0;
  std::string error;
  try {
    const Raster raster =
        c.emf ? RenderEmf(file, ReadLimits{}, &stats) : RenderWmf(file, ReadLimits{}, &stats);
    width = raster.Width();
    height = raster.Height();
  } catch (const PictureError& e) {
    error = e.what();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[256];
  const int n = std::snprintf(
      line, sizeof line, "%.1f %.3f %d %d %llu %llu %s\n", double(bytes.size()) / (1 << 20),
      seconds, width, height, static_cast<unsigned long long>(stats.over_budget),
      static_cast<unsigned long long>(stats.refused_bitmaps), error.empty() ? "-" : error.c_str());
  if (n > 0 && write(out, line, std::size_t(n)) < 0) std::perror("write");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const char* only = argc > 1 ? argv[1] : "";
  std::printf("%-34s %7s %8s %11s %9s %8s %8s\n", "case", "MB", "seconds", "picture", "peak MB",
              "skipped", "refused");
  for (const worst_metafiles::Case& c : worst_metafiles::AllCases()) {
    if (std::strstr(c.name.c_str(), only) == nullptr) continue;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return 1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      alarm(60);  // a case still playing after a minute is reported as failed
      PlayCase(c, pipe_ends[1]);
      _exit(0);
    }
    close(pipe_ends[1]);
    char line[256] = {};
    const ssize_t got = read(pipe_ends[0], line, sizeof line - 1);
    close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    double mb = 0;
    double seconds = 0;
    int width = 0;
    int height = 0;
    unsigned long long skipped = 0;
    unsigned long long refused = 0;
    char error[128] = "-";
    if (got <= 0 || std::sscanf(line, "%lf %lf %d %d %llu %llu %127[^\n]", &mb, &seconds, &width,
                                &height, &skipped, &refused, error) < 6) {
      std::printf("%-34s failed (status %d)\n", c.name.c_str(), status);
      continue;
    }
    std::printf("%-34s %7.1f %8.3f %5dx%-5d %9.0f %8llu %8llu %s\n", c.name.c_str(), mb, seconds,
                width, height, double(usage.ru_maxrss) / 1024, skipped, refused,
                std::strcmp(error, "-") == 0 ? "" : error);
  }
  return 0;
}
