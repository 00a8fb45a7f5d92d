#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Json.h"

namespace {

// Lists shorter than this are done before a progress line would tell anything.
constexpr std::size_t kLongList = 100;

struct PairLine {
  std::size_t line;  // 1-based, for a malformed line's message
  std::string reference;
  std::string distorted;
  bool well_formed;
};

std::vector<PairLine> ReadPairs(std::istream& list) {
  std::vector<PairLine> pairs;
  std::string text;
  for (std::size_t line = 1; std::getline(list, text); ++line) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos || text.find('\t', tab + 1) != std::string::npos) {
      pairs.push_back({line, text, "", false});
    } else {
      pairs.push_back({line, text.substr(0, tab), text.substr(tab + 1), true});
    }
  }
  return pairs;
}

struct PairResult {
  std::string json;
  int code = kExitMeasured;
};

// The pair's map: the pattern with every placeholder as the line's number; empty for none.
std::string DiffMapOf(const std::string& pattern, std::size_t line) {
  std::string path = pattern;
  const std::string placeholder = kLinePlaceholder;
  const std::string number = std::to_string(line);
  for (std::size_t at = path.find(placeholder); at != std::string::npos;
       at = path.find(placeholder, at + number.size())) {
    path.replace(at, placeholder.size(), number);
  }
  return path;
}

PairResult Measure(const PairLine& pair, const BatchSettings& settings) {
  JsonObject object;
  if (!pair.well_formed) {
    object.AddString("line_text", pair.reference)
        .AddString("error", "line " + std::to_string(pair.line) + ": not REFERENCE<TAB>DISTORTED")
        .AddNumber("code", kExitUsage);
    return {object.Text(), kExitUsage};
  }
  object.AddString("reference", pair.reference).AddString("distorted", pair.distorted);
  const std::string diff_map = DiffMapOf(settings.diff_maps, pair.line);
  std::variant<ComparisonFigures, CliFailure> compared;
  DrawnInPart drawn_in_part;
  try {
    compared =
        ComparePair(pair.reference, pair.distorted, settings.services, diff_map, &drawn_in_part);
  } catch (const std::exception& error) {
    compared = CliFailure{kExitMeasureFailed, std::string("unexpected failure: ") + error.what()};
  } catch (...) {
    compared = CliFailure{kExitMeasureFailed, "unexpected failure"};
  }
  if (const auto* failure = std::get_if<CliFailure>(&compared)) {
    object.AddString("error", failure->message).AddNumber("code", std::uint64_t(failure->code));
    return {object.Text(), failure->code};
  }
  AddFigures(object, std::get<ComparisonFigures>(compared), settings.separator);
  AddIncomplete(object, drawn_in_part);
  if (!diff_map.empty()) object.AddString("diff_map", diff_map);
  return {object.Text(), kExitMeasured};
}

bool NeedsQt(const PairLine& pair) {
  return pair.well_formed &&
         (NeedsApplicationObject(pair.reference) || NeedsApplicationObject(pair.distorted));
}

// Results wait here until every earlier one is written. Workers that run too far ahead of the
// writer wait too, so that a long list never piles up in memory.
class ResultBoard {
 public:
  ResultBoard(std::size_t count, std::size_t window) : results_(count), window_(window) {}

  // False when the writer has given up.
  bool WaitForRoom(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || index < written_ + window_; });
    return !cancelled_;
  }
  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }
  void Put(std::size_t index, PairResult result) {
    {
      std::lock_guard lock(mutex_);
      results_[index] = std::move(result);
    }
    changed_.notify_all();
  }
  PairResult Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return results_[index].has_value(); });
    PairResult result = std::move(*results_[index]);
    results_[index].reset();
    written_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    return result;
  }

 private:
  std::vector<std::optional<PairResult>> results_;
  std::size_t window_;
  std::size_t written_ = 0;
  bool cancelled_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace

int RunBatch(std::istream& list, std::ostream& out, std::ostream& err,
             const BatchSettings& settings) {
  const std::vector<PairLine> pairs = ReadPairs(list);
  const unsigned jobs =
      settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
  ResultBoard board(pairs.size(), std::max<std::size_t>(64, 16 * std::size_t(jobs)));

  // Workers take the pairs without a metafile, in order; this thread measures the metafiles,
  // then writes every result in the list's order.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= pairs.size()) return;
      if (NeedsQt(pairs[i])) continue;
      if (!board.WaitForRoom(i)) return;
      board.Put(i, Measure(pairs[i], settings));
    }
  };
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);

  const bool any_metafile = std::any_of(pairs.begin(), pairs.end(), NeedsQt);
  if (any_metafile) {
    settings.start_qt();
    CliServices on_this_thread = settings.services;
    on_this_thread.parallel_loading = false;
    BatchSettings metafile_settings = settings;
    metafile_settings.services = on_this_thread;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (NeedsQt(pairs[i])) board.Put(i, Measure(pairs[i], metafile_settings));
    }
  }

  bool some_not_measured = false, some_not_loaded = false;
  const bool progress = settings.progress && pairs.size() >= kLongList;
  auto last_progress = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const PairResult result = board.Take(i);
    out << result.json << "\n";
    if (!out) {
      // The output is lost (its failure is the caller's to report): measuring on is wasted.
      next.store(pairs.size());
      board.Cancel();
      break;
    }
    some_not_loaded |= result.code == kExitLoadFailed || result.code == kExitOutOfMemory;
    some_not_measured |= result.code != kExitMeasured;
    if (progress) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_progress > std::chrono::milliseconds(200) || i + 1 == pairs.size()) {
        err << "\r" << (i + 1) << "/" << pairs.size() << " pairs" << std::flush;
        last_progress = now;
      }
    }
  }
  if (progress) err << "\n";
  for (std::thread& worker : workers) worker.join();
  return some_not_loaded ? kExitLoadFailed : some_not_measured ? kExitMeasureFailed : kExitMeasured;
}
