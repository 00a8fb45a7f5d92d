// What the icon reader asks of malloc: the decoder behind Qt allocates with malloc, out of reach
// of the reader's own budget. This executable replaces malloc to see every request; under
// AddressSanitizer, which owns malloc, the sanitizer's allocation hook sees them instead.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "picture/ByteSource.h"
#include "picture/IcoReader.h"
#include "testutils/ErrorOf.h"
#include "testutils/IconWriter.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZT_REPLACE_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_REPLACE_MALLOC 0
#endif
#endif
#ifndef ZT_REPLACE_MALLOC
#define ZT_REPLACE_MALLOC 1
#endif

using namespace testutils;

namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void Note(std::size_t bytes) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t largest = g_largest.load(std::memory_order_relaxed);
  while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes)) {
  }
}
}  // namespace

#if ZT_REPLACE_MALLOC
// glibc's own entry points, which its malloc, calloc and realloc are aliases of.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void* malloc(std::size_t bytes) {
  Note(bytes);
  return __libc_malloc(bytes);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  Note(count * size);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t bytes) {
  Note(bytes);
  return __libc_realloc(block, bytes);
}
#else
// The sanitizers' allocator interface (sanitizer/allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
[[maybe_unused]] const int kHooked = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t bytes) { Note(bytes); }, [](const volatile void*) {});
}  // namespace
#endif

namespace {

// The largest block asked for while `run` runs.
template <class Run>
std::size_t LargestRequestDuring(Run run) {
  g_largest = 0;
  g_watching = true;
  run();
  g_watching = false;
  return g_largest;
}

// A 1 x 1 PNG whose IHDR is followed by a chunk of `type` that declares `length` bytes of data
// and holds two.
Bytes PngWithOversizedChunk(const char* type, std::uint32_t length) {
  Bytes png = PngHead(1, 1);
  Bytes chunk = PngChunk(type, {'a', 'b'}, 0, length);
  chunk.resize(chunk.size() - 4);  // the data runs out, and so no CRC follows
  Append(png, chunk);
  return png;
}

class HugeChunkIcon : public testing::TestWithParam<const char*> {};

// A 65-byte icon whose PNG entry declares a text chunk of 2^31 - 1 bytes is refused as not
// valid, without the decoder claiming the declared length first.
TEST_P(HugeChunkIcon, IsRefusedWithoutClaimingItsDeclaredLength) {
  const Bytes icon = IcoFile({{1, 1, PngWithOversizedChunk(GetParam(), 0x7FFFFFFFu)}});
  std::string message;
  const std::size_t largest =
      LargestRequestDuring([&] { message = ErrorOf([&] { ReadIco(MemorySource(icon)); }); });
  EXPECT_EQ(message, picture_messages::kIconNotValid);
  EXPECT_LT(largest, std::size_t{4} << 20);
}

INSTANTIATE_TEST_SUITE_P(TextChunks, HugeChunkIcon, testing::Values("tEXt", "zTXt", "iTXt"));

}  // namespace
