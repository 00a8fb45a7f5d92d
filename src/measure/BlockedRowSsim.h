#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/RowBlockWorkers.h"
#include "measure/Ssim.h"

// RowSsim's figures for rows that arrive one at a time on one thread (a decoder's), measured on
// other threads: the rows are gathered into blocks, each with the 10 rows after it, and every
// block is measured by the next free worker, as rows read in blocks are. The same bits as one
// RowSsim fed every row. Memory: the blocks, about 32 MiB together at most; a picture too wide
// for blocks of 32 rows is measured on the caller's thread.
class BlockedRowSsim {
 public:
  // A worker a core, up to four.
  static unsigned DefaultThreads() { return RowBlockWorkers::DefaultThreads(); }

  // Up to `threads` workers; with none to be had (or a picture too wide for blocks), the
  // caller's thread measures every row as it comes.
  explicit BlockedRowSsim(std::size_t width, unsigned threads = DefaultThreads());

  // As RowSsim::AddRow: the next row of each picture and their luminances.
  void AddRow(const Colour* reference, const Colour* distorted, const std::uint8_t* reference_lumas,
              const std::uint8_t* distorted_lumas);
  // After the last row: measures what is left and waits for the workers.
  SsimFigures Figures();

 private:
  std::size_t width_;
  std::vector<RowSsim> sums_;  // a worker's each, or the caller's alone
  // Declared last, so that its workers end before the sums they add to go.
  std::optional<RowBlockWorkers> workers_;
};
