// Bitmap decoding from files on disk (in the page cache after the first pass): 8000 x 6000
// pictures at 24 bits bottom-up and top-down, 32 and 8 bits, and RLE8. Prints MB/s of file
// read and Mpixel/s for each. The files are written once into a temporary folder, a row at a
// time, and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "picture/BmpReader.h"
#include "testutils/BmpWriter.h"

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

// BITMAPFILEHEADER, BITMAPINFOHEADER and a grey colour table for indexed depths.
testutils::Bytes Headers(int bits, std::uint32_t compression, bool top_down,
                         std::uint32_t data_size) {
  testutils::DibSpec s;
  s.width = kWidth;
  s.height = top_down ? -kHeight : kHeight;
  s.bit_count = unsigned(bits);
  s.compression = compression;
  s.image_size = data_size;
  if (bits <= 8) {
    s.colours_used = 1u << bits;
    for (std::uint32_t i = 0; i < s.colours_used; ++i) s.palette.push_back(i * 0x010101u);
  }
  if (compression == 3) {  // BI_BITFIELDS, 10-10-10: the three masks follow the header
    s.masks = {0x3FF00000u, 0xFFC00u, 0x3FFu, 0};
    s.masks_after = 3;
  }
  return testutils::BmpHeaders(s, data_size);
}

class Files {
 public:
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~Files() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // An uncompressed file of noise; 32 bits with 10-10-10 bit fields when `bit_fields`.
  std::string Plain(int bits, bool top_down, bool bit_fields = false) {
    const std::string path = Path(std::to_string(bits) + (top_down ? "-topdown" : "") +
                                  (bit_fields ? "-fields" : "") + ".bmp");
    if (std::filesystem::exists(path)) return path;
    const std::size_t stride = (std::size_t(kWidth) * bits + 31) / 32 * 4;
    std::ofstream out(path, std::ios::binary);
    Write(out, Headers(bits, bit_fields ? 3 : 0, top_down, std::uint32_t(stride * kHeight)));
    std::mt19937 random(bits);
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; y < kHeight; ++y) {
      for (std::size_t i = 0; i < stride; i += 4) {
        const std::uint32_t v = random();
        for (std::size_t k = 0; k < 4 && i + k < stride; ++k)
          row[i + k] = std::uint8_t(v >> (8 * k));
      }
      Write(out, row);
    }
    return path;
  }

  // An RLE8 file of the kind a drawing compresses to: runs of 1 to 64 pixels with now and then
  // an absolute stretch, every row ended by end-of-line.
  std::string Rle8() {
    const std::string path = Path("rle8.bmp");
    if (std::filesystem::exists(path)) return path;
    std::vector<std::uint8_t> stream;
    std::mt19937 random(8);
    for (int y = 0; y < kHeight; ++y) {
      int x = 0;
      while (x < kWidth) {
        const int left = kWidth - x;
        if (random() % 8 == 0 && left >= 3) {
          const int n = std::min<int>(left, 3 + int(random() % 20));
          stream.push_back(0);
          stream.push_back(std::uint8_t(n));
          for (int i = 0; i < n; ++i) stream.push_back(std::uint8_t(random()));
          if (n & 1) stream.push_back(0);
          x += n;
        } else {
          const int n = std::min<int>(left, 1 + int(random() % 64));
          stream.push_back(std::uint8_t(n));
          stream.push_back(std::uint8_t(random()));
          x += n;
        }
      }
      stream.push_back(0);
      stream.push_back(0);
    }
    stream.push_back(0);
    stream.push_back(1);
    std::ofstream out(path, std::ios::binary);
    Write(out, Headers(8, 1, false, std::uint32_t(stream.size())));
    Write(out, stream);
    return path;
  }

 private:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(std::ofstream& out, const std::vector<std::uint8_t>& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::filesystem::path dir_;
};

Files& TheFiles() {
  static Files files;
  return files;
}

void Decode(benchmark::State& state, const std::string& path) {
  const std::uint64_t bytes = std::filesystem::file_size(path);
  for (auto _ : state) {
    const Raster raster = ReadBmp(FileSource(path));
    benchmark::DoNotOptimize(raster.Row(0));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["file MB"] = double(bytes) / 1e6;
}

void Rgb24(benchmark::State& state) { Decode(state, TheFiles().Plain(24, false)); }
void Rgb24TopDown(benchmark::State& state) { Decode(state, TheFiles().Plain(24, true)); }
void Rgb32(benchmark::State& state) { Decode(state, TheFiles().Plain(32, false)); }
void Rgb16(benchmark::State& state) { Decode(state, TheFiles().Plain(16, false)); }
void BitFields32(benchmark::State& state) { Decode(state, TheFiles().Plain(32, false, true)); }
void Pal8(benchmark::State& state) { Decode(state, TheFiles().Plain(8, false)); }
void Rle8(benchmark::State& state) { Decode(state, TheFiles().Rle8()); }

BENCHMARK(Rgb24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rgb24TopDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rgb32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BitFields32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pal8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rle8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
