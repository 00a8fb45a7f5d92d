#include "cli/StreamedComparison.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/DiffMap.h"
#include "cli/formats/RowStream.h"
#include "measure/Luma.h"
#include "measure/Psnr.h"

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

}  // namespace

std::optional<std::variant<ComparisonFigures, CliFailure>> CompareStreamed(
    const std::string& reference, const std::string& distorted, const std::string& diff_map) {
  // The headers, the reference's first: the first that fails is the one named. A file that
  // can't be read a row at a time leaves the pair to be loaded.
  std::unique_ptr<RowStream> readers[2];
  const std::string* paths[2] = {&reference, &distorted};
  for (int i = 0; i < 2; ++i) {
    try {
      readers[i] = OpenRowStream(*paths[i]);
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
  const bool can_go_down = ref.CanGoDown() && dist.CanGoDown();
  const bool can_go_up = ref.CanGoUp() && dist.CanGoUp();
  if (!can_go_down && !can_go_up) return std::nullopt;
  const bool bottom_up = !can_go_down        ? true
                         : !can_go_up        ? false
                         : !diff_map.empty() ? false
                                             : ref.PrefersUp();
  const auto width = std::size_t(ref.Width());
  try {
    RowRing ring(width, std::clamp<std::size_t>(kRingBytes / (5 * width), 2, 64));
    RowComparison comparison(std::uint64_t(ref.Width()));
    std::unique_ptr<DiffMapWriter> map;
    std::vector<std::uint8_t> held_differences;  // bottom-up rows of a map, until the end
    if (!diff_map.empty()) {
      map = std::make_unique<DiffMapWriter>(diff_map, width, std::uint64_t(ref.Height()));
      if (bottom_up) held_differences.resize(width * std::size_t(ref.Height()));
    }
    std::exception_ptr errors[2];
    std::thread decoder([&] {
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
    });
    std::vector<std::uint8_t> lumas(width);
    try {
      dist.Decode(bottom_up, [&](std::int64_t y, const Colour* colours) {
        LumaOfRow(colours, lumas.data(), int(width));
        const RowRing::Row row = ring.BeginRead();
        if (row.colours == nullptr) throw Stopped{};
        comparison.AddLumaRow(row.lumas, lumas.data(), row.colours, colours);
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
    return figures;
  } catch (const DiffMapError& error) {
    return CliFailure{kExitWriteFailed, error.message};
  } catch (const std::bad_alloc&) {
    return CliFailure{kExitOutOfMemory, "Out of memory"};
  }
}
