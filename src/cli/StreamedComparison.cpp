#include "cli/StreamedComparison.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/DiffMap.h"
#include "cli/formats/RowStream.h"
#include "measure/BlockedRowSsim.h"
#include "measure/Cores.h"
#include "measure/Luma.h"
#include "measure/MultiScaleSsim.h"
#include "measure/Psnr.h"
#include "measure/Ssim.h"

namespace {

// Rows of colours passed from the thread that decodes them to the one that compares them, a
// few at a time: the decoder waits when all are full, the comparer when none is.
class RowRing {
 public:
  // A row: its colours and their luminances.
  struct Row {
    Colour* colours;
    std::uint8_t* lumas;
  };

  RowRing(std::size_t width, std::size_t capacity)
      : width_(width), capacity_(capacity), colours_(width * capacity), lumas_(width * capacity) {}

  // The next row to fill, or nullptr colours when the reader has gone.
  Row BeginWrite() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || written_ - read_ < capacity_; });
    return cancelled_ ? Row{nullptr, nullptr} : Slot(written_);
  }
  void EndWrite() {
    {
      std::lock_guard lock(mutex_);
      ++written_;
    }
    changed_.notify_all();
  }
  // The next row to compare, or nullptr colours when the writer ended before it.
  Row BeginRead() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || read_ < written_; });
    return read_ < written_ ? Slot(read_) : Row{nullptr, nullptr};
  }
  void EndRead() {
    {
      std::lock_guard lock(mutex_);
      ++read_;
    }
    changed_.notify_all();
  }
  // The reader gives up: the writer's next BeginWrite returns nullptr.
  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }
  // The writer is done, whether with every row or not.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  Row Slot(std::uint64_t n) {
    const std::size_t at = std::size_t(n % capacity_) * width_;
    return {colours_.data() + at, lumas_.data() + at};
  }

  std::size_t width_;
  std::size_t capacity_;
  std::vector<Colour> colours_;
  std::vector<std::uint8_t> lumas_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t written_ = 0;
  std::uint64_t read_ = 0;
  bool cancelled_ = false;
  bool closed_ = false;
};

// Thrown through a decoder's row callback to end its walk when the other side has stopped.
struct Stopped {};

// About this much memory of rows in flight between the threads.
constexpr std::size_t kRingBytes = 1 << 20;

// Rows read in any order go a block of about this much of each file at a time: the two files'
// blocks of every thread stay in its core's cache while they are compared.
constexpr std::uint64_t kBlockBytes = 128 * 1024;
// More threads than this only queue for the page cache.
constexpr unsigned kMostThreads = 4;
// The SSIM's windows cost far more than reading: with it, as many threads as there are cores,
// up to this many, as long as their blocks and sums take no more than about this much.
constexpr unsigned kMostSsimThreads = 16;
constexpr std::uint64_t kSsimThreadsBytes = std::uint64_t(48) << 20;
// With SSIM, a thread's block is at least this many rows: each block also reads the 10 rows
// below it, which its last windows reach into.
constexpr std::int64_t kLeastSsimBlockRows = 64;
constexpr std::int64_t kSsimOverlap = kSsimWindow - 1;

// The row's colours: its own, or made from its packed bytes in `scratch`.
const Colour* ColoursOf(const BlockRow& row, std::vector<Colour>& scratch) {
  if (row.colours != nullptr) return row.colours;
  ColoursOfPacked(row.packed, row.order, scratch.size(), scratch.data());
  return scratch.data();
}

// Both pictures' rows read a block at a time, on as many threads as there are cores (up to
// kMostThreads): each thread takes the next block of rows of both files, compares it and keeps
// its own sums, and the sums are added up at the end. No thread waits for another on the way,
// so a thread that the machine runs less often simply does fewer blocks.
std::variant<ComparisonFigures, CliFailure> CompareInBlocks(const RowStream& ref,
                                                            const RowStream& dist,
                                                            const std::string* paths[2], bool ssim,
                                                            bool whole_machine) {
  const std::int64_t width = ref.Width();
  const std::int64_t height = ref.Height();
  const std::uint64_t row_bytes = std::max(ref.BlockRowBytes(), dist.BlockRowBytes());
  const std::uint64_t least_rows = ssim ? kLeastSsimBlockRows : 1;
  const std::int64_t block_rows = std::int64_t(std::clamp<std::uint64_t>(
      std::max(kBlockBytes / row_bytes, least_rows), 1, std::uint64_t(height)));
  const std::int64_t overlap = ssim ? kSsimOverlap : 0;
  const std::int64_t blocks = (height + block_rows - 1) / block_rows;
  unsigned most = kMostThreads;
  // Rows that stay where the cursors read them are measured there by the SSIM, which then keeps
  // no rows of its own.
  const bool rows_stay = ref.BlockRowsStay() && dist.BlockRowsStay();
  if (ssim && whole_machine) {
    const std::uint64_t per_thread = 2 * std::uint64_t(block_rows + overlap) * row_bytes +
                                     (rows_stay ? 0 : RowSsim::MemoryFor(std::size_t(width)));
    most = unsigned(
        std::clamp<std::uint64_t>(kSsimThreadsBytes / per_thread, kMostThreads, kMostSsimThreads));
  }
  const unsigned threads =
      unsigned(std::min<std::int64_t>(std::min(CoresAvailable(), most), blocks));

  // Without rows that stay, the SSIM takes each row as it comes.
  const bool ssim_by_row = ssim && !rows_stay;
  struct Share {
    RowComparison comparison;
    std::optional<RowSsim> structure;
    std::exception_ptr errors[2];
  };
  std::vector<Share> shares(threads, Share{RowComparison(std::uint64_t(width)), {}, {}});
  if (ssim) {
    for (Share& share : shares) share.structure.emplace(std::size_t(width));
  }
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false};
  const auto work = [&](Share& share) {
    int file = 0;  // the file being read when something fails
    try {
      const std::unique_ptr<RowBlockCursor> cursors[2] = {ref.NewCursor(block_rows + overlap),
                                                          dist.NewCursor(block_rows + overlap)};
      std::vector<Colour> scratch[2];
      std::vector<BlockRow> rows[2];
      while (!stop.load(std::memory_order_relaxed)) {
        const std::int64_t first = next.fetch_add(block_rows);
        if (first >= height) break;
        const std::int64_t n = std::min(block_rows, height - first);
        const std::int64_t below = std::min(overlap, height - first - n);
        for (file = 0; file < 2; ++file) cursors[file]->Read(first, n + below);
        if (ssim_by_row) share.structure->Restart();
        for (auto& kept : rows) kept.clear();
        for (std::int64_t y = first; y < first + n + below; ++y) {
          file = 0;
          const BlockRow a = cursors[0]->Row(y);
          file = 1;
          const BlockRow b = cursors[1]->Row(y);
          const bool own = y < first + n;  // the rows below are the next block's
          if (a.packed != nullptr && b.packed != nullptr && a.order == b.order) {
            if (own) share.comparison.AddPackedRow(a.packed, b.packed, a.order);
            if (ssim_by_row) share.structure->AddPackedRow(a.packed, b.packed, a.order);
          } else {
            for (auto& colours : scratch) colours.resize(std::size_t(width));
            const Colour* colours[2] = {ColoursOf(a, scratch[0]), ColoursOf(b, scratch[1])};
            if (own) share.comparison.AddRow(colours[0], colours[1]);
            if (ssim_by_row) share.structure->AddRow(colours[0], colours[1]);
          }
          if (ssim && rows_stay) {
            rows[0].push_back(a);
            rows[1].push_back(b);
          }
        }
        // Rows that stay where the cursors read them are measured there, the block at once.
        if (ssim && rows_stay) {
          share.structure->AddBlock(rows[0].data(), rows[1].data(), rows[0].size());
        }
      }
    } catch (...) {
      share.errors[file] = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, std::ref(shares[t]));
  } catch (const std::system_error&) {
    // No thread to be had: this one does every block.
  }
  work(shares[0]);
  for (std::thread& helper : helpers) helper.join();
  for (int file = 0; file < 2; ++file) {
    for (const Share& share : shares) {
      if (share.errors[file]) return LoadFailureOf(*paths[file], share.errors[file]);
    }
  }
  for (unsigned t = 1; t < threads; ++t) {
    shares[0].comparison.Merge(shares[t].comparison);
    if (ssim) shares[0].structure->Merge(*shares[t].structure);
  }
  ComparisonFigures figures = shares[0].comparison.Figures();
  figures.height = std::uint64_t(height);
  if (ssim) figures.ssim = shares[0].structure->Figures();
  return figures;
}

}  // namespace

std::optional<std::variant<ComparisonFigures, CliFailure>> CompareStreamed(
    const std::string& reference, const std::string& distorted, const std::string& diff_map,
    bool ssim, bool ms_ssim) {
  return CompareStreamed(SniffFile(reference), SniffFile(distorted), diff_map, ssim, ms_ssim);
}

std::optional<std::variant<ComparisonFigures, CliFailure>> CompareStreamed(
    const InputFile& reference, const InputFile& distorted, const std::string& diff_map, bool ssim,
    bool ms_ssim, bool whole_machine) {
  // The headers, the reference's first: the first that fails is the one named. A file that
  // can't be read a row at a time leaves the pair to be loaded.
  std::unique_ptr<RowStream> readers[2];
  const InputFile* inputs[2] = {&reference, &distorted};
  const std::string* paths[2] = {&reference.path, &distorted.path};
  for (int i = 0; i < 2; ++i) {
    try {
      readers[i] = OpenRowStream(*inputs[i]);
    } catch (...) {
      return LoadFailureOf(*paths[i], std::current_exception());
    }
    if (!readers[i]) return std::nullopt;
  }
  const RowStream& ref = *readers[0];
  const RowStream& dist = *readers[1];
  if (ref.Width() != dist.Width() || ref.Height() != dist.Height()) {
    return CliFailure{kExitMeasureFailed, MessageFor(PsnrOutcome::SizeMismatch).text};
  }

  // Both files are read in one order of rows: the order the reference is stored in where both
  // can go that way; from the bottom up where an RLE stream (which can go no other way) is
  // among them, from the top where a PNG is. A difference map is written from the top, so
  // the files are read that way when they can be. An RLE bitmap against a PNG is loaded.
  // Without a map to write in order, rows that can be read in any order are shared out. The
  // multi-scale SSIM pairs each row with the next from the top down, as blocks of rows that
  // each begin afresh can't: with it, the rows go from the top, one after the other.
  if (diff_map.empty() && !ms_ssim && ref.BlockRowBytes() != 0 && dist.BlockRowBytes() != 0) {
    try {
      return CompareInBlocks(ref, dist, paths, ssim, whole_machine);
    } catch (const std::bad_alloc&) {
      return OutOfMemory();
    }
  }

  const bool can_go_down = ref.CanGoDown() && dist.CanGoDown();
  const bool can_go_up = ref.CanGoUp() && dist.CanGoUp();
  if (!can_go_down && !can_go_up) return std::nullopt;
  if (ms_ssim && !can_go_down) return std::nullopt;
  const bool bottom_up = !can_go_down                   ? true
                         : !can_go_up                   ? false
                         : !diff_map.empty() || ms_ssim ? false
                                                        : ref.PrefersUp();
  const auto width = std::size_t(ref.Width());
  try {
    RowRing ring(width, std::clamp<std::size_t>(kRingBytes / (5 * width), 2, 64));
    RowComparison comparison(std::uint64_t(ref.Width()));
    // The SSIM's rows measured in blocks on threads of their own: the two decoders keep theirs.
    std::optional<BlockedRowSsim> structure;
    if (ssim) structure.emplace(width);
    std::optional<MultiScaleSsim> scales;
    if (ms_ssim) scales.emplace(width);
    std::unique_ptr<DiffMapWriter> map;
    std::vector<std::uint8_t> held_differences;  // bottom-up rows of a map, until the end
    if (!diff_map.empty()) {
      map = std::make_unique<DiffMapWriter>(diff_map, width, std::uint64_t(ref.Height()));
      if (bottom_up) held_differences.resize(width * std::size_t(ref.Height()));
    }
    std::exception_ptr errors[2];
    const auto decode_reference = [&] {
      try {
        // The reference's luminances are worked out on its own thread too.
        ref.Decode(bottom_up, [&](std::int64_t, const Colour* colours) {
          const RowRing::Row slot = ring.BeginWrite();
          if (slot.colours == nullptr) throw Stopped{};
          std::memcpy(slot.colours, colours, width * sizeof(Colour));
          LumaOfRow(colours, slot.lumas, int(width));
          ring.EndWrite();
        });
      } catch (const Stopped&) {
      } catch (...) {
        errors[0] = std::current_exception();
      }
      ring.Close();
    };
    std::thread decoder;
    try {
      decoder = std::thread(decode_reference);
    } catch (const std::system_error&) {
      // No second thread to be had (a process at its limits): the pair is loaded instead.
      return std::nullopt;
    }
    std::vector<std::uint8_t> lumas(width);
    try {
      dist.Decode(bottom_up, [&](std::int64_t y, const Colour* colours) {
        LumaOfRow(colours, lumas.data(), int(width));
        const RowRing::Row row = ring.BeginRead();
        if (row.colours == nullptr) throw Stopped{};
        comparison.AddLumaRow(row.lumas, lumas.data(), row.colours, colours);
        if (structure) structure->AddRow(row.colours, colours, row.lumas, lumas.data());
        if (scales) scales->AddRow(row.lumas, lumas.data());
        if (map && !bottom_up) {
          map->AddRow(row.lumas, lumas.data());
        } else if (map) {
          std::uint8_t* differences = held_differences.data() + std::size_t(y) * width;
          for (std::size_t x = 0; x < width; ++x) {
            differences[x] = std::uint8_t(std::abs(int{row.lumas[x]} - int{lumas[x]}));
          }
        }
        ring.EndRead();
      });
    } catch (const Stopped&) {
    } catch (...) {
      errors[1] = std::current_exception();
    }
    ring.Cancel();
    decoder.join();
    for (int i = 0; i < 2; ++i) {
      if (errors[i]) return LoadFailureOf(*paths[i], errors[i]);
    }
    if (map) {
      for (std::size_t y = 0; bottom_up && y < std::size_t(ref.Height()); ++y) {
        map->AddDifferenceRow(held_differences.data() + y * width);
      }
      map->Finish();
    }
    ComparisonFigures figures = comparison.Figures();
    figures.height = std::uint64_t(ref.Height());
    if (structure) figures.ssim = structure->Figures();
    if (scales) figures.ms_ssim = scales->Value();
    return figures;
  } catch (const DiffMapError& error) {
    return CliFailure{kExitWriteFailed, error.message};
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}
