#include "measure/WorkingBuffers.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Under AddressSanitizer every block comes from the heap, so that a step past its end is
// caught rather than landing in the rest of a mapped huge page.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

// Requests of zero bytes still get a distinct, non-null answer.
std::uint8_t g_empty_buffer;

class MappedAllocator final : public BufferAllocator {
 public:
  explicit MappedAllocator(bool huge_pages) : huge_pages_(huge_pages) {}

  std::uint8_t* Obtain(std::size_t bytes) noexcept override {
    if (bytes == 0) return &g_empty_buffer;
    if (bytes < kHugePage || !kMapLargeBlocks) {
      return static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    }
    // Map one huge page more than needed and trim, so that the buffer starts on a 2 MiB
    // boundary and every whole huge page inside it can be backed by one.
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    const std::size_t span = rounded + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + rounded)
      munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
    auto* buffer = reinterpret_cast<std::uint8_t*>(aligned);
    if (huge_pages_) madvise(buffer, rounded, MADV_HUGEPAGE);
    return buffer;
  }

  void Release(std::uint8_t* buffer, std::size_t bytes) noexcept override {
    if (buffer == nullptr || bytes == 0) return;
    if (bytes < kHugePage || !kMapLargeBlocks) {
      std::free(buffer);
      return;
    }
    munmap(buffer, (bytes + kHugePage - 1) & ~(kHugePage - 1));
  }

 private:
  bool huge_pages_;
};

}  // namespace

BufferAllocator& SystemBufferAllocator() {
  static MappedAllocator allocator(true);
  return allocator;
}

BufferAllocator& PlainBufferAllocator() {
  static MappedAllocator allocator(false);
  return allocator;
}
