#pragma once

#include <atomic>
#include <cstdint>

// The one account every picture's raster is charged to: what both panes hold, the open
// dialog's preview and any load in progress are counted together, so that two pictures loading
// at once can't each claim the whole of the memory. A raster reserves its bytes before they
// are allocated and returns them when it is destroyed; a reservation the account can't cover is
// refused, and the load says "Out of memory" instead of being paged to death or killed.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // The process's account. Its limit is the memory the system had available when it was first
  // asked for (AvailableMemoryBytes).
  static MemoryBudget& Process();

  // Charges `bytes` to the account; false, charging nothing, when they would take what is
  // charged beyond the limit. Safe from several threads at once.
  bool Reserve(std::uint64_t bytes) noexcept;
  // Gives back bytes a successful Reserve charged.
  void Return(std::uint64_t bytes) noexcept;

  std::uint64_t Limit() const noexcept { return limit_.load(std::memory_order_relaxed); }
  std::uint64_t InUse() const noexcept { return in_use_.load(std::memory_order_relaxed); }
  // A new limit for reservations to come; what is charged stays charged even above it.
  void SetLimit(std::uint64_t limit) noexcept { limit_.store(limit, std::memory_order_relaxed); }

  // The memory the system can give without swapping: MemAvailable of /proc/meminfo, or, where
  // that can't be read, the free pages; at worst the physical memory.
  static std::uint64_t AvailableMemoryBytes();

 private:
  std::atomic<std::uint64_t> limit_;
  std::atomic<std::uint64_t> in_use_{0};
};
