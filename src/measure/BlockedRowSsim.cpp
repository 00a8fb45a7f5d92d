#include "measure/BlockedRowSsim.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// Rows a block shares with the next: the window's height less one.
constexpr std::size_t kOverlap = std::size_t(kSsimWindow) - 1;
// What the blocks may hold together, and the fewest rows worth a block: a block measures its
// 10 last rows again with the next, so short blocks would cost more than the threads win. A
// picture too wide for blocks of that many rows is measured on the caller's thread.
constexpr std::size_t kBlocksBytes = std::size_t(32) << 20;
constexpr std::size_t kLeastBlockRows = 32;
constexpr std::size_t kMostBlockRows = 256;
// Bytes a row of a block takes: a colour and a luminance of each picture.
constexpr std::size_t kRowBytes = 2 * (sizeof(Colour) + 1);

}  // namespace

unsigned BlockedRowSsim::DefaultThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

BlockedRowSsim::BlockedRowSsim(std::size_t width, unsigned threads)
    : width_(width), block_rows_(0) {
  // A block being filled, one being measured by each worker and one waiting for each.
  const std::size_t count = 1 + 2 * std::size_t(threads);
  const std::size_t rows = kBlocksBytes / (count * kRowBytes * std::max<std::size_t>(width, 1));
  if (threads == 0 || rows < kLeastBlockRows + kOverlap) {
    own_.emplace(width);
    return;
  }
  block_rows_ = std::min(rows - kOverlap, kMostBlockRows);
  const std::size_t samples = (block_rows_ + kOverlap) * width;
  for (std::size_t b = 0; b < count; ++b) {
    auto block = std::make_unique<Block>();
    for (int which = 0; which < 2; ++which) {
      block->colours[which].resize(samples);
      block->lumas[which].resize(samples);
    }
    blocks_.push_back(std::move(block));
  }
  filling_ = blocks_[0].get();
  for (std::size_t b = 1; b < count; ++b) free_.push_back(blocks_[b].get());
  workers_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) workers_.emplace_back(width);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back(&BlockedRowSsim::Work, this, std::size_t(t));
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: the caller's thread measures what they can't
    }
  }
  if (threads_.empty()) {
    blocks_.clear();
    filling_ = nullptr;
    free_.clear();
    workers_.clear();
    own_.emplace(width);
  }
}

BlockedRowSsim::~BlockedRowSsim() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued_.clear();  // abandoned: nobody will ask for the figures
  }
  Stop();
}

void BlockedRowSsim::AddRow(const Colour* reference, const Colour* distorted,
                            const std::uint8_t* reference_lumas,
                            const std::uint8_t* distorted_lumas) {
  if (threads_.empty()) {
    own_->AddRow(reference, distorted, reference_lumas, distorted_lumas);
    return;
  }
  Block& block = *filling_;
  const std::size_t at = block.rows * width_;
  std::memcpy(block.colours[0].data() + at, reference, width_ * sizeof(Colour));
  std::memcpy(block.colours[1].data() + at, distorted, width_ * sizeof(Colour));
  std::memcpy(block.lumas[0].data() + at, reference_lumas, width_);
  std::memcpy(block.lumas[1].data() + at, distorted_lumas, width_);
  if (++block.rows == block_rows_ + kOverlap) Submit();
}

void BlockedRowSsim::Submit() {
  Block* full = filling_;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  Block* next = free_.back();
  free_.pop_back();
  lock.unlock();
  // The next block begins with this one's last rows, whose windows it measures.
  const std::size_t from = block_rows_ * width_, count = kOverlap * width_;
  for (int which = 0; which < 2; ++which) {
    std::memcpy(next->colours[which].data(), full->colours[which].data() + from,
                count * sizeof(Colour));
    std::memcpy(next->lumas[which].data(), full->lumas[which].data() + from, count);
  }
  next->rows = kOverlap;
  lock.lock();
  queued_.push_back(full);
  lock.unlock();
  changed_.notify_all();
  filling_ = next;
}

void BlockedRowSsim::Measure(Block& block, RowSsim& structure) const {
  structure.Restart();
  for (std::size_t r = 0; r < block.rows; ++r) {
    const std::size_t at = r * width_;
    structure.AddRow(block.colours[0].data() + at, block.colours[1].data() + at,
                     block.lumas[0].data() + at, block.lumas[1].data() + at);
  }
}

void BlockedRowSsim::Work(std::size_t worker) {
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
      if (queued_.empty()) return;
      block = queued_.back();
      queued_.pop_back();
    }
    Measure(*block, workers_[worker]);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(block);
    }
    changed_.notify_all();
  }
}

void BlockedRowSsim::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

SsimFigures BlockedRowSsim::Figures() {
  if (!threads_.empty()) {
    // The last block, when it holds a window's height of rows: a block of only the rows it
    // shares with the one before has no window of its own.
    if (filling_->rows >= std::size_t(kSsimWindow)) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(filling_);
      }
      changed_.notify_all();
    }
    Stop();  // the workers measure every queued block before they end
    for (std::size_t w = 1; w < workers_.size(); ++w) workers_[0].Merge(workers_[w]);
    own_.emplace(std::move(workers_[0]));
    workers_.clear();
  }
  return own_->Figures();
}
