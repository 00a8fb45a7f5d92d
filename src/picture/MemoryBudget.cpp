#include "picture/MemoryBudget.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "picture/ReadLimits.h"

namespace {

// The "MemAvailable:" line of /proc/meminfo, in bytes (the kernel's estimate of what can be
// allocated without swapping, page cache it may drop included); 0 when it is not there.
std::uint64_t MemAvailableOfMeminfo() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
  }
  return 0;
}

}  // namespace

MemoryBudget& MemoryBudget::Process() {
  static MemoryBudget budget(AvailableMemoryBytes());
  return budget;
}

bool MemoryBudget::Reserve(std::uint64_t bytes) noexcept {
  std::uint64_t in_use = in_use_.load(std::memory_order_relaxed);
  do {
    const std::uint64_t limit = Limit();
    if (in_use > limit || bytes > limit - in_use) return false;
  } while (!in_use_.compare_exchange_weak(in_use, in_use + bytes, std::memory_order_relaxed));
  return true;
}

void MemoryBudget::Return(std::uint64_t bytes) noexcept {
  in_use_.fetch_sub(bytes, std::memory_order_relaxed);
}

std::uint64_t MemoryBudget::AvailableMemoryBytes() {
  if (const std::uint64_t available = MemAvailableOfMeminfo(); available != 0) return available;
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return std::uint64_t(pages) * std::uint64_t(page_size);
  return ReadLimits::PhysicalMemoryBytes();
}
