#include "measure/Psnr.h"

#include <cstddef>
#include <vector>

#include "measure/Comparison.h"
#include "measure/Luma.h"
#include "measure/VectorClones.h"

namespace {

constexpr std::size_t kRefusedRequest = std::size_t{1} << 31;  // never even attempted

// Sum of squared differences of two luminance rows. Blocks of 4096 keep the partial sums in
// 32 bits (4096 * 255^2 < 2^32), which vectorises; the total is exact either way.
ZT_VECTOR_CLONES
std::uint64_t RowSse(const std::uint8_t* a, const std::uint8_t* b, int count) {
  std::uint64_t total = 0;
  for (int start = 0; start < count; start += 4096) {
    const int end = count - start < 4096 ? count : start + 4096;
    std::uint32_t block = 0;
    for (int i = start; i < end; ++i) {
      const int d = int{a[i]} - int{b[i]};
      block += static_cast<std::uint32_t>(d * d);
    }
    total += block;
  }
  return total;
}

// Row y of a picture as luminances, straight from its bytes where it keeps them as BGR.
void LumaOfSourceRow(const PixelSource& picture, int y, Colour* scratch, std::uint8_t* lumas,
                     int width) {
  if (const std::uint8_t* bgr = picture.Bgr24Row(y)) {
    LumaOfBgrRow(bgr, lumas, width);
  } else {
    picture.ReadRow(y, scratch);
    LumaOfRow(scratch, lumas, width);
  }
}

}  // namespace

FailureMessage MessageFor(PsnrOutcome::Kind kind) {
  switch (kind) {
    case PsnrOutcome::SizeMismatch:
      return {"Изображения должны быть одного размера", "Ошибка", 0x10};
    case PsnrOutcome::OutOfMemory:
      return {"Недостаточно памяти", "Ошибка", 0x10};
    case PsnrOutcome::TooLarge:
      return {"Изображение больше 65535 пикселей", "Ошибка", 0x10};
    case PsnrOutcome::Measured:
      break;
  }
  return {"", "", 0};
}

PsnrOutcome MeasurePsnr(const PixelSource& picture1, const PixelSource& picture2,
                        BufferAllocator& allocator) {
  // Sizes. A side above 65535 would wrap in the 16-bit working size and measure a different
  // picture, so it is refused before anything else is read or obtained.
  const int w1 = picture1.Width();
  const int h1 = picture1.Height();
  if (w1 > kLargestMeasurableSide || h1 > kLargestMeasurableSide) return {PsnrOutcome::TooLarge};
  const int w2 = picture2.Width();
  if (w2 > kLargestMeasurableSide) return {PsnrOutcome::TooLarge};
  if (w2 != w1) return {PsnrOutcome::SizeMismatch};
  const int h2 = picture2.Height();
  if (h2 > kLargestMeasurableSide) return {PsnrOutcome::TooLarge};
  if (h2 != h1) return {PsnrOutcome::SizeMismatch};

  const auto width = static_cast<std::uint16_t>(w1);
  const auto height = static_cast<std::uint16_t>(h1);
  const std::size_t bytes = std::size_t{width} * height;

  // Buffers: the first is released before a refusal of the second is reported.
  if (bytes >= kRefusedRequest) return {PsnrOutcome::OutOfMemory};
  WorkingBuffer buffer1(allocator, bytes);
  if (!buffer1.Obtained()) return {PsnrOutcome::OutOfMemory};
  WorkingBuffer buffer2(allocator, bytes);
  if (!buffer2.Obtained()) return {PsnrOutcome::OutOfMemory};

  // The luminance and difference passes, row by row, picture 1's row read before picture 2's.
  // The buffers are held for the whole measurement, as their refusal is the out-of-memory
  // outcome, but each row's luminances are summed while in cache and need not be kept: writing
  // every luminance into fresh pages would cost a page fault per 4 KiB, most of the time.
  // The squares are whole numbers and their sum stays far below 2^64, so an integer
  // accumulator holds exactly what an extended one would.
  std::vector<Colour> row1(width);
  std::vector<Colour> row2(width);
  std::vector<std::uint8_t> luma1(width);
  std::vector<std::uint8_t> luma2(width);
  std::uint64_t sse = 0;
  for (int y = 0; y < height; ++y) {
    // Where both keep the row as bytes, the luminances go straight into the sum.
    const std::uint8_t* bgr1 = picture1.Bgr24Row(y);
    const std::uint8_t* bgr2 = bgr1 != nullptr ? picture2.Bgr24Row(y) : nullptr;
    if (bgr2 != nullptr) {
      sse += LumaSseOfBgrRows(bgr1, bgr2, width);
      continue;
    }
    LumaOfSourceRow(picture1, y, row1.data(), luma1.data(), width);
    LumaOfSourceRow(picture2, y, row2.data(), luma2.data(), width);
    sse += RowSse(luma1.data(), luma2.data(), width);
  }

  return {PsnrOutcome::Measured, PsnrOf(sse, width, height), sse, width, height};
}
