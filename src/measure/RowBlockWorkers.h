#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Rows that arrive one at a time on one thread (a decoder's), gathered into blocks for worker
// threads: each block also holds the `overlap` rows after it, which its last windows reach into,
// and begins with the `overlap` rows the one before ended with. The next free worker measures
// a block, calling `measure(worker, rows, count)` with the block's rows one after the other,
// `row_bytes` each. Which worker measures which block is left to chance: what a worker adds up
// must not depend on the order. The blocks hold at most about `budget` bytes together.
class RowBlockWorkers {
 public:
  using Measure =
      std::function<void(std::size_t worker, const std::uint8_t* rows, std::size_t count)>;

  // A worker a core, up to four.
  static unsigned DefaultThreads();

  // Up to `threads` workers, with blocks of between `least_rows` and `most_rows` rows besides
  // the overlap. None at all (Running false) when no thread can be started or the rows are too
  // wide for blocks of `least_rows`: the caller then measures every row itself.
  RowBlockWorkers(std::size_t row_bytes, std::size_t overlap, unsigned threads,
                  std::size_t least_rows, std::size_t most_rows, std::size_t budget,
                  Measure measure);
  // Abandoned before Finish: the workers end, whatever they held.
  ~RowBlockWorkers();
  RowBlockWorkers(const RowBlockWorkers&) = delete;
  RowBlockWorkers& operator=(const RowBlockWorkers&) = delete;

  bool Running() const { return !threads_.empty(); }
  // How many workers there are; each has its number below this for `measure`.
  std::size_t Workers() const { return threads_.size(); }
  // Where the next row's bytes go; only while Running.
  std::uint8_t* NextRow() { return filling_->bytes.data() + filling_->rows * row_bytes_; }
  // Takes the row written to NextRow.
  void AddRow() {
    if (++filling_->rows == block_rows_ + overlap_) Submit();
  }
  // After the last row: has the last block measured when it holds more than the overlap, and
  // waits for the workers to end.
  void Finish();

 private:
  struct Block {
    std::vector<std::uint8_t> bytes;
    std::size_t rows = 0;
  };

  void Submit();
  void Work(std::size_t worker);
  void Stop();

  std::size_t row_bytes_;
  std::size_t overlap_;
  std::size_t block_rows_ = 0;  // rows a block measures windows for, besides the overlap
  Measure measure_;
  std::vector<std::unique_ptr<Block>> blocks_;
  Block* filling_ = nullptr;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block*> free_;
  std::vector<Block*> queued_;
  bool closing_ = false;
};
