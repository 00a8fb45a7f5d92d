#include "measure/RowBlockWorkers.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "measure/Cores.h"

unsigned RowBlockWorkers::DefaultThreads() { return std::min(CoresAvailable(), 4u); }

RowBlockWorkers::RowBlockWorkers(std::size_t row_bytes, std::size_t overlap, unsigned threads,
                                 std::size_t least_rows, std::size_t most_rows, std::size_t budget,
                                 Measure measure)
    : row_bytes_(std::max<std::size_t>(row_bytes, 1)),
      overlap_(overlap),
      measure_(std::move(measure)) {
  // A block being filled, one being measured by each worker and one waiting for each.
  const std::size_t count = 1 + 2 * std::size_t(threads);
  const std::size_t rows = budget / (count * row_bytes_);
  if (threads == 0 || rows < least_rows + overlap_) return;
  block_rows_ = std::min(rows - overlap_, most_rows);
  for (std::size_t b = 0; b < count; ++b) {
    auto block = std::make_unique<Block>();
    block->bytes.resize((block_rows_ + overlap_) * row_bytes_);
    blocks_.push_back(std::move(block));
  }
  filling_ = blocks_[0].get();
  for (std::size_t b = 1; b < count; ++b) free_.push_back(blocks_[b].get());
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back(&RowBlockWorkers::Work, this, std::size_t(t));
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: the caller measures what they can't
    }
  }
  if (threads_.empty()) {
    blocks_.clear();
    filling_ = nullptr;
    free_.clear();
  }
}

RowBlockWorkers::~RowBlockWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued_.clear();  // abandoned: nobody will ask for the figures
  }
  Stop();
}

void RowBlockWorkers::Submit() {
  Block* full = filling_;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  Block* next = free_.back();
  free_.pop_back();
  lock.unlock();
  // The next block begins with this one's last rows, whose windows it measures.
  std::memcpy(next->bytes.data(), full->bytes.data() + block_rows_ * row_bytes_,
              overlap_ * row_bytes_);
  next->rows = overlap_;
  lock.lock();
  queued_.push_back(full);
  lock.unlock();
  changed_.notify_all();
  filling_ = next;
}

void RowBlockWorkers::Work(std::size_t worker) {
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
      if (queued_.empty()) return;
      block = queued_.back();
      queued_.pop_back();
    }
    measure_(worker, block->bytes.data(), block->rows);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(block);
    }
    changed_.notify_all();
  }
}

void RowBlockWorkers::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void RowBlockWorkers::Finish() {
  if (threads_.empty()) return;
  // A block of only the rows it shares with the one before has no window of its own.
  if (filling_->rows > overlap_) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queued_.push_back(filling_);
    }
    changed_.notify_all();
  }
  Stop();  // the workers measure every queued block before they end
}
