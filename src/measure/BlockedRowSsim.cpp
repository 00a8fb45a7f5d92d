#include "measure/BlockedRowSsim.h"

#include <algorithm>
#include <cstring>

namespace {

// What the blocks may hold together, and the fewest and most rows a block measures windows for:
// a block measures its 10 last rows again with the next, so short blocks would cost more than
// the threads win. A picture too wide for blocks of that many rows is measured on the caller's
// thread.
constexpr std::size_t kBlocksBytes = std::size_t(32) << 20;
constexpr std::size_t kLeastBlockRows = 32;
constexpr std::size_t kMostBlockRows = 256;

// A row of a block: the colours of each picture. The luminances are worked out again from them
// a strip at a time, where the block is measured.
std::size_t RowBytes(std::size_t width) { return 2 * width * sizeof(Colour); }

}  // namespace

BlockedRowSsim::BlockedRowSsim(std::size_t width, unsigned threads) : width_(width) {
  sums_.reserve(std::max(threads, 1u));
  for (unsigned t = 0; t < std::max(threads, 1u); ++t) sums_.emplace_back(width);
  workers_.emplace(
      RowBytes(width), std::size_t(kSsimWindow - 1), threads, kLeastBlockRows, kMostBlockRows,
      kBlocksBytes, [this](std::size_t worker, const std::uint8_t* rows, std::size_t count) {
        std::vector<BlockRow> block[2] = {std::vector<BlockRow>(count),
                                          std::vector<BlockRow>(count)};
        for (std::size_t r = 0; r < count; ++r) {
          const auto* colours = reinterpret_cast<const Colour*>(rows + r * RowBytes(width_));
          block[0][r].colours = colours;
          block[1][r].colours = colours + width_;
        }
        sums_[worker].AddBlock(block[0].data(), block[1].data(), count);
      });
  if (!workers_->Running()) {
    workers_.reset();
    sums_.erase(sums_.begin() + 1, sums_.end());
  }
}

void BlockedRowSsim::AddRow(const Colour* reference, const Colour* distorted,
                            const std::uint8_t* reference_lumas,
                            const std::uint8_t* distorted_lumas) {
  if (!workers_) {
    sums_[0].AddRow(reference, distorted, reference_lumas, distorted_lumas);
    return;
  }
  std::uint8_t* row = workers_->NextRow();
  std::memcpy(row, reference, width_ * sizeof(Colour));
  std::memcpy(row + width_ * sizeof(Colour), distorted, width_ * sizeof(Colour));
  workers_->AddRow();
}

SsimFigures BlockedRowSsim::Figures() {
  if (workers_) {
    workers_->Finish();
    workers_.reset();
  }
  for (std::size_t w = 1; w < sums_.size(); ++w) sums_[0].Merge(sums_[w]);
  sums_.erase(sums_.begin() + 1, sums_.end());
  return sums_[0].Figures();
}
