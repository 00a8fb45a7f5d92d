#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "measure/Ssim.h"

// RowSsim's figures for rows that arrive one at a time on one thread (a decoder's), measured on
// other threads: the rows are gathered into blocks, each with the 10 rows after it, and every
// block is measured by the next free worker, as rows read in blocks are. The same bits as one
// RowSsim fed every row. Memory: a few blocks of about 8 MiB each (more for a picture wider
// than 26,000 pixels, whose blocks keep at least 32 rows).
class BlockedRowSsim {
 public:
  // A worker a core, up to four.
  static unsigned DefaultThreads();

  // Up to `threads` workers; with none to be had (or a picture too wide for blocks), the
  // caller's thread measures every row as it comes.
  explicit BlockedRowSsim(std::size_t width, unsigned threads = DefaultThreads());
  ~BlockedRowSsim();
  BlockedRowSsim(const BlockedRowSsim&) = delete;
  BlockedRowSsim& operator=(const BlockedRowSsim&) = delete;

  // As RowSsim::AddRow: the next row of each picture and their luminances.
  void AddRow(const Colour* reference, const Colour* distorted, const std::uint8_t* reference_lumas,
              const std::uint8_t* distorted_lumas);
  // After the last row: measures what is left and waits for the workers.
  SsimFigures Figures();

 private:
  // Rows of both pictures, as many as a block and the 10 after it.
  struct Block {
    std::vector<Colour> colours[2];
    std::vector<std::uint8_t> lumas[2];
    std::size_t rows = 0;
  };

  void Submit();
  void Measure(Block& block, RowSsim& structure) const;
  void Work(std::size_t worker);
  void Stop();

  std::size_t width_;
  std::size_t block_rows_;  // rows a block measures windows for, besides the 10 after them
  std::vector<std::unique_ptr<Block>> blocks_;
  Block* filling_ = nullptr;
  std::optional<RowSsim> own_;    // what this thread measures when no worker can be had
  std::vector<RowSsim> workers_;  // a worker's sums
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block*> free_;
  std::vector<Block*> queued_;
  bool closing_ = false;
};
