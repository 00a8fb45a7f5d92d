#include "cli/Batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Json.h"
#include "measure/Cores.h"

namespace {

// Lists shorter than this are done before a progress line would tell anything.
constexpr std::size_t kLongList = 100;
// A line of two names of PATH_MAX bytes fits sixteen times over; a longer one is no pair.
constexpr std::size_t kLongestLine = 64 * 1024;
// A line still without its end after this much is no list at all (/dev/zero, a picture named
// as the list): reading stops there instead of skipping for ever.
constexpr std::uint64_t kLongestSkip = 16 * 1024 * 1024;
// Lines read ahead of the output, in bytes: a list of long names can't pile up in memory.
constexpr std::size_t kBytesAhead = 16 * 1024 * 1024;

enum class LineKind { Pair, NotAPair, HoldsNul, TooLong };

struct PairLine {
  std::size_t line = 0;  // 1-based: the messages' line and the {line} of a map's name
  LineKind kind = LineKind::Pair;
  std::string reference;  // the whole line unless kind is Pair
  std::string distorted;
};

// The list, one line at a time as it arrives, in bounded memory: a line longer than
// kLongestLine keeps only its number, and the rest of it is skipped unread.
class ListReader {
 public:
  explicit ListReader(std::streambuf& in) : in_(in) {}

  enum class Got { Line, End, Endless };
  // The next line that is not empty. Raises what the stream buffer raises (a read that fails).
  Got Next(PairLine& pair) {
    for (;;) {
      std::string text;
      std::uint64_t length = 0;
      bool ended = false;
      for (;;) {
        const auto c = in_.sbumpc();
        if (c == std::streambuf::traits_type::eof()) {
          ended = true;
          break;
        }
        if (c == '\n') break;
        if (++length <= kLongestLine) {
          text.push_back(std::streambuf::traits_type::to_char_type(c));
        } else if (length > kLongestSkip) {
          ++line_;
          return Got::Endless;
        }
      }
      if (ended && length == 0) return Got::End;
      ++line_;
      if (length <= kLongestLine && !text.empty() && text.back() == '\r') text.pop_back();
      if (text.empty()) continue;
      pair = PairLine{line_, LineKind::Pair, "", ""};
      const std::size_t tab = text.find('\t');
      if (length > kLongestLine) {
        pair.kind = LineKind::TooLong;
      } else if (text.find('\0') != std::string::npos) {
        // The system would open the name cut at the NUL, which is not the name the line gives.
        pair.kind = LineKind::HoldsNul;
        pair.reference = std::move(text);
      } else if (tab == std::string::npos || text.find('\t', tab + 1) != std::string::npos) {
        pair.kind = LineKind::NotAPair;
        pair.reference = std::move(text);
      } else {
        pair.reference = text.substr(0, tab);
        pair.distorted = text.substr(tab + 1);
      }
      return Got::Line;
    }
  }
  std::size_t LineNumber() const { return line_; }

 private:
  std::streambuf& in_;
  std::size_t line_ = 0;
};

// A line of the list with its two files, each sniffed once, on the thread that reads the list.
struct Job {
  std::size_t index;  // among the pairs, from 0: the order of the output
  PairLine pair;
  InputFile reference;  // for a pair, the files its line names
  InputFile distorted;
};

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

PairResult LineError(const PairLine& pair, const std::string& what, bool with_text) {
  JsonObject object;
  if (with_text) object.AddString("line_text", pair.reference);
  object.AddString("error", "line " + std::to_string(pair.line) + ": " + what)
      .AddNumber("code", kExitUsage);
  return {object.Text(), kExitUsage};
}

PairResult Measure(const Job& job, const BatchSettings& settings) {
  const PairLine& pair = job.pair;
  switch (pair.kind) {
    case LineKind::NotAPair:
      return LineError(pair, "not REFERENCE<TAB>DISTORTED", true);
    case LineKind::HoldsNul:
      return LineError(pair, "holds a NUL byte, which no file name can", true);
    case LineKind::TooLong:
      return LineError(pair, "longer than " + std::to_string(kLongestLine) + " bytes", false);
    case LineKind::Pair:
      break;
  }
  JsonObject object;
  object.AddString("reference", pair.reference).AddString("distorted", pair.distorted);
  const std::string diff_map = DiffMapOf(settings.diff_maps, pair.line);
  std::variant<ComparisonFigures, CliFailure> compared;
  DrawnInPart drawn_in_part;
  try {
    compared =
        ComparePair(job.reference, job.distorted, settings.services, diff_map, &drawn_in_part);
  } catch (const std::bad_alloc&) {
    compared = OutOfMemory();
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

bool NeedsQt(const Job& job) {
  return NeedsApplicationObject(job.reference) || NeedsApplicationObject(job.distorted);
}

// The pairs between the list and the output. The reader admits each line (waiting while too
// many are ahead of the output), then hands it to a worker or measures it itself; whoever puts
// the result the output waits for writes it, and every later one that is ready, so that the
// output keeps the list's order and no thread exists only to write. The output is flushed
// whenever the next result is not ready yet: a pair's line leaves as soon as it can.
class Pipeline {
 public:
  Pipeline(std::ostream& out, std::ostream& err, bool progress, std::size_t window)
      : out_(out), err_(err), progress_(progress), results_(window) {}

  // The index of the next line, once it may be read on; nullopt when the output has failed.
  std::optional<std::size_t> Admit(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return cancelled_ || admitted_ == written_ ||
             (admitted_ - written_ < results_.size() && bytes_ahead_ + bytes <= kBytesAhead);
    });
    if (cancelled_) return std::nullopt;
    bytes_ahead_ += bytes;
    bytes_[admitted_ % results_.size()] = bytes;
    return admitted_++;
  }

  void Push(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
  }
  // The next job for a worker; nullopt when the list has ended and every job is taken, or the
  // output has failed.
  std::optional<Job> Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || ended_ || !jobs_.empty(); });
    if (cancelled_ || jobs_.empty()) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  void EndOfList() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  void Put(std::size_t index, PairResult result) {
    std::unique_lock lock(mutex_);
    results_[index % results_.size()] = std::move(result);
    if (writing_) return;  // the thread writing now takes this one too when its turn comes
    writing_ = true;
    while (!cancelled_ && written_ < admitted_ && results_[written_ % results_.size()]) {
      const std::size_t slot = written_ % results_.size();
      const PairResult next = std::move(*results_[slot]);
      results_[slot].reset();
      lock.unlock();
      out_ << next.json << "\n";
      lock.lock();
      ++written_;
      bytes_ahead_ -= bytes_[slot];
      some_not_loaded_ |= next.code == kExitLoadFailed || next.code == kExitOutOfMemory;
      some_not_measured_ |= next.code != kExitMeasured;
      if (written_ == admitted_ || !results_[written_ % results_.size()]) {
        lock.unlock();
        out_.flush();
        ShowProgress();
        lock.lock();
      }
      // The output is lost (its failure is the caller's to report): measuring on is wasted.
      if (!out_) cancelled_ = true;
      changed_.notify_all();
    }
    writing_ = false;
  }

  bool Cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // 0, 3 or 1, as RunBatch returns it. Call when every thread has finished.
  int ExitCode() const {
    return some_not_loaded_     ? kExitLoadFailed
           : some_not_measured_ ? kExitMeasureFailed
                                : kExitMeasured;
  }
  // Ends the progress line, if one was shown, with the final count. Call when every thread
  // has finished.
  void EndProgress() {
    if (progress_shown_) err_ << "\r" << written_ << " pairs\n";
  }

 private:
  // Called by the one thread writing, without the lock.
  void ShowProgress() {
    if (!progress_ || written_ < kLongList) return;
    const auto now = std::chrono::steady_clock::now();
    if (progress_shown_ && now - last_progress_ < std::chrono::milliseconds(200)) return;
    err_ << "\r" << written_ << " pairs" << std::flush;
    progress_shown_ = true;
    last_progress_ = now;
  }

  std::ostream& out_;
  std::ostream& err_;
  const bool progress_;
  bool progress_shown_ = false;
  std::chrono::steady_clock::time_point last_progress_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  // Results and the bytes each line was charged, by index modulo the window: no more than the
  // window's size of lines are admitted and not yet written.
  std::vector<std::optional<PairResult>> results_;
  std::vector<std::size_t> bytes_ = std::vector<std::size_t>(results_.size());
  std::size_t admitted_ = 0;
  std::size_t written_ = 0;
  std::size_t bytes_ahead_ = 0;
  bool writing_ = false;
  bool ended_ = false;
  bool cancelled_ = false;
  bool some_not_loaded_ = false;
  bool some_not_measured_ = false;
};

}  // namespace

int RunBatch(std::istream& list, std::ostream& out, std::ostream& err,
             const BatchSettings& settings) {
  const unsigned jobs = settings.jobs != 0 ? settings.jobs : CoresAvailable();
  std::vector<std::thread> workers;
  workers.reserve(jobs);
  Pipeline pipeline(out, err, settings.progress, std::max<std::size_t>(64, 16 * std::size_t(jobs)));
  const auto work = [&] {
    while (std::optional<Job> job = pipeline.Pop()) {
      pipeline.Put(job->index, Measure(*job, settings));
    }
  };
  try {
    while (workers.size() < jobs) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // A process short of threads or address space (a cluster's limits) measures on as many as
    // it could start; with none, on this thread.
  }

  // This thread reads the list; it measures the metafiles itself, since Qt's application object
  // lives on it, and every pair when no worker could be started.
  bool qt_started = false;
  BatchSettings metafile_settings = settings;
  metafile_settings.services.parallel_loading = false;
  std::optional<CliFailure> list_failure;
  try {
    ListReader reader(*list.rdbuf());
    for (PairLine pair;;) {
      const ListReader::Got got = reader.Next(pair);
      if (got == ListReader::Got::End) break;
      if (got == ListReader::Got::Endless) {
        list_failure = CliFailure{
            kExitUsage, settings.list_name + ": line " + std::to_string(reader.LineNumber()) +
                            " runs on past " + std::to_string(kLongestSkip >> 20) +
                            " MiB without an end: not a list of pairs"};
        break;
      }
      const std::optional<std::size_t> index =
          pipeline.Admit(pair.reference.size() + pair.distorted.size() + 256);
      if (!index) break;
      Job job{*index, std::move(pair), {}, {}};
      if (job.pair.kind == LineKind::Pair) {
        job.reference = SniffFile(job.pair.reference);
        job.distorted = SniffFile(job.pair.distorted);
      }
      if (NeedsQt(job)) {
        if (!qt_started) settings.start_qt();
        qt_started = true;
        pipeline.Put(*index, Measure(job, metafile_settings));
      } else if (workers.empty()) {
        pipeline.Put(*index, Measure(job, settings));
      } else {
        pipeline.Push(std::move(job));
      }
    }
  } catch (const std::system_error& error) {
    list_failure = CliFailure{
        kExitUsage, settings.list_name + ": Cannot read the list: " + error.code().message()};
  } catch (const std::bad_alloc&) {
    list_failure = OutOfMemory(settings.list_name);
  } catch (const std::exception& error) {
    list_failure =
        CliFailure{kExitMeasureFailed, std::string("unexpected failure: ") + error.what()};
  }
  pipeline.EndOfList();
  for (std::thread& worker : workers) worker.join();
  pipeline.EndProgress();
  if (list_failure && !pipeline.Cancelled()) {
    ReportFailure(true, out, err, *list_failure);
    out.flush();
    return list_failure->code;
  }
  return pipeline.ExitCode();
}
