#include "cli/video/FramePipeline.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>

#include "measure/Cores.h"

namespace {

// The frames in flight take about this much: five pairs of 1920 x 1080 4:2:0 frames. Frames
// larger than that are held two pairs at a time all the same, one read while the other is
// measured (190 MiB a frame at most: 8K in 4:4:4 at 16 bits).
constexpr std::uint64_t kFramesInFlightBytes = std::uint64_t(32) << 20;
constexpr std::size_t kLeastSlots = 2;
// More threads than this find no frame or share to take.
constexpr unsigned kMostThreads = 64;

}  // namespace

FramePipeline::FramePipeline(FrameSource* const sources[2], const std::uint64_t bytes[2],
                             const PipelineSettings& settings)
    : geometry_(sources[0]->Geometry()),
      ssim_(settings.ssim),
      last_frame_(settings.frames == 0 ? std::numeric_limits<std::uint64_t>::max()
                                       : settings.frames - 1),
      frames_limit_(last_frame_) {
  for (int s = 0; s < 2; ++s) {
    sides_[s].source = sources[s];
    sides_[s].as_it_comes = !sources[s]->ReadsFramesAt();
    sides_[s].empty = bytes[s] == 0;
  }
  in_turn_ = sides_[0].as_it_comes || sides_[1].as_it_comes;
  threads_ =
      std::clamp(settings.threads != 0 ? settings.threads : CoresAvailable(), 1u, kMostThreads);
  const std::uint64_t pair = std::max<std::uint64_t>(bytes[0] + bytes[1], 1);
  std::size_t slots = std::size_t(
      std::clamp<std::uint64_t>(kFramesInFlightBytes / pair, kLeastSlots, threads_ + 2));
  // Where memory is short, fewer slots, down to the two that were always needed.
  for (;;) {
    try {
      slots_ = std::vector<Slot>(slots);
      for (Slot& slot : slots_) {
        // Not filled in: pages are touched as frames are read into them.
        for (int s = 0; s < 2; ++s) slot.frames[s].reset(new std::uint8_t[bytes[s]]);
      }
      break;
    } catch (const std::bad_alloc&) {
      slots_.clear();
      if (slots == kLeastSlots) throw;
      slots = std::max(kLeastSlots, slots / 2);
    }
  }
  // Enough shares that every thread finds one while the slots are full, and parts of a frame
  // to read that every thread finds one too.
  shares_ = UsefulShares(geometry_, ssim_, unsigned((2 * threads_ + slots - 1) / slots));
  read_parts_ = unsigned(std::clamp<std::uint64_t>(
      geometry_.FrameBytes() / std::max<std::uint64_t>(settings.least_read_part, 1), 1, threads_));
}

FramePipeline::~FramePipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  steps_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void FramePipeline::StartHelpers() {
  started_ = true;
  try {
    while (helpers_.size() + 1 < threads_) helpers_.emplace_back(&FramePipeline::Work, this);
  } catch (const std::system_error&) {
    // No more threads to be had (an address-space limit): those started, or this one alone.
  }
}

void FramePipeline::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<Step> step;
    steps_.wait(lock, [&] { return stopping_ || (step = NextStep()).has_value(); });
    if (!step) return;
    Run(*step, lock);
  }
}

FrameOutcome FramePipeline::Next() {
  std::unique_lock lock(mutex_);
  // Threads start with the first frame wanted, so that a run that fails before it (an output
  // that can't be written) reads nothing, from standard input least of all.
  if (!started_) StartHelpers();
  for (;;) {
    Slot* slot = SlotOf(next_report_);
    if (slot != nullptr && slot->done) {
      if (slot->irregular[0] || slot->irregular[1]) {
        if (std::optional<FrameOutcome> failed = ReadAgainFrom(*slot, lock)) return *failed;
        continue;
      }
      FrameOutcome outcome = std::move(slot->outcome);
      Free(*slot);
      ++next_report_;
      Wake(2);  // the next frame's reads
      return outcome;
    }
    if (std::optional<Step> step = NextStep()) {
      Run(*step, lock);
      continue;
    }
    waiting_ = true;
    handed_back_.wait(lock);
    waiting_ = false;
  }
}

std::optional<FramePipeline::Step> FramePipeline::NextStep() {
  if (draining_ || stopping_) return std::nullopt;
  // A share of the oldest frame read whole: its slot is the first the caller frees.
  Slot* oldest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.used && !slot.cancelled && !slot.done && slot.read_done[0] && slot.read_done[1] &&
        slot.shares_started < shares_ && (oldest == nullptr || slot.index < oldest->index)) {
      oldest = &slot;
    }
  }
  if (oldest != nullptr) {
    ++oldest->running;
    ++running_;
    Step step;
    step.slot = oldest;
    step.share = oldest->shares_started++;
    return step;
  }
  for (;;) {
    // A read, for the oldest frame that waits for one.
    Slot* first = nullptr;
    int side = -1;
    for (Slot& slot : slots_) {
      if (!slot.used || slot.cancelled || (first != nullptr && slot.index > first->index)) continue;
      for (int s = 0; s < 2; ++s) {
        if (slot.parts_started[s] == slot.read_parts[s]) continue;
        // In turn: this sequence's next frame, once both of the frame before are read whole.
        if (in_turn_ &&
            (sides_[s].reading || sides_[s].next != slot.index || read_whole_ < slot.index)) {
          continue;
        }
        first = &slot;
        side = s;
        break;
      }
    }
    if (first != nullptr) {
      Side& chosen = sides_[side];
      ++first->running;
      ++running_;
      if (in_turn_) chosen.reading = true;
      Step step;
      step.slot = first;
      step.side = side;
      step.part = first->parts_started[side]++;
      step.at_offset = !chosen.as_it_comes;
      step.may_go_on = in_turn_;
      return step;
    }
    // Else the next frame takes a free slot, and its reads are looked for again.
    if (next_start_ > last_frame_) return std::nullopt;
    const auto free =
        std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.used; });
    if (free == slots_.end()) return std::nullopt;
    // Read in turn, a frame is read whole, by the one thread that may go on as it comes; a
    // sequence known to hold no frame finds its end without its buffer, in one read too.
    unsigned parts[2];
    for (int s = 0; s < 2; ++s) parts[s] = in_turn_ || sides_[s].empty ? 1 : read_parts_;
    free->Take(next_start_++, parts);
    Wake(parts[0] + parts[1] - 1);  // for the reads this thread leaves
  }
}

void FramePipeline::Slot::Take(std::uint64_t frame, const unsigned parts[2]) {
  used = true;
  index = frame;
  for (int s = 0; s < 2; ++s) {
    read_parts[s] = parts[s];
    parts_started[s] = parts_done[s] = 0;
    read_done[s] = ended[s] = irregular[s] = false;
    highest[s] = 0;
  }
  shares_started = shares_done = running = 0;
  cancelled = done = false;
  sums = FrameSums();
  outcome = FrameOutcome();
}

void FramePipeline::Run(const Step& step, std::unique_lock<std::mutex>& lock) {
  if (step.side >= 0) {
    ReadStep(step, lock);
  } else {
    ShareStep(step, lock);
  }
  Slot& slot = *step.slot;
  --slot.running;
  --running_;
  if (slot.cancelled && slot.running == 0) Free(slot);
  // The caller may take the outcome, a step that came of this one, or end a drain.
  if (waiting_) handed_back_.notify_one();
}

void FramePipeline::ReadStep(const Step& step, std::unique_lock<std::mutex>& lock) {
  Slot& slot = *step.slot;
  Side& side = sides_[step.side];
  const int s = step.side;
  const std::uint64_t index = slot.index;
  const unsigned parts = slot.read_parts[s];
  std::uint8_t* frame = slot.frames[s].get();
  lock.unlock();
  FrameSource::FrameAt at = FrameSource::FrameAt::Irregular;
  std::uint16_t highest = 0;
  bool went_on = false;
  std::exception_ptr error;
  try {
    if (step.at_offset) at = side.source->ReadFramePartAt(index, step.part, parts, frame, highest);
    if (at == FrameSource::FrameAt::Irregular && (!step.at_offset || step.may_go_on)) {
      // In turn, every frame before this one was found where it was looked for: the sequence
      // goes on as it comes from here (a frame read in turn is read whole, in one part).
      if (step.at_offset) {
        side.source->ContinueFrom(index);
        went_on = true;
      }
      at = side.source->ReadFrame(frame) ? FrameSource::FrameAt::Read : FrameSource::FrameAt::End;
    }
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (went_on) side.as_it_comes = true;
  if (in_turn_) {
    side.reading = false;
    side.next = index + 1;
  }
  if (error) slot.outcome.read_errors[s] = error;
  if (at == FrameSource::FrameAt::End && step.part == 0) slot.ended[s] = true;
  if (at == FrameSource::FrameAt::Irregular && !error) slot.irregular[s] = true;
  slot.highest[s] = std::max(slot.highest[s], highest);
  if (++slot.parts_done[s] < parts) return;

  // The sequence's frame is read: at its end (whatever the other parts found beyond it), to be
  // read again, refused, or whole.
  slot.read_done[s] = true;
  if (slot.ended[s]) slot.irregular[s] = false;
  bool has = !slot.ended[s] && !slot.irregular[s] && !slot.outcome.read_errors[s];
  if (has && step.at_offset && !went_on) {
    try {
      side.source->CheckFrameHighest(index, slot.highest[s]);
    } catch (...) {
      slot.outcome.read_errors[s] = std::current_exception();
      has = false;
    }
  }
  slot.outcome.has[s] = has;
  // No frame after one that ends a sequence, fails or must be read again is wanted (yet).
  if (!has) EndAt(index);
  if (!slot.read_done[0] || !slot.read_done[1]) return;
  const bool whole = slot.outcome.has[0] && slot.outcome.has[1];
  if (!whole) {
    slot.done = true;
    return;
  }
  if (in_turn_ && index == read_whole_) {
    read_whole_ = index + 1;
    Wake(2);  // the next frame's reads
  }
  Wake(shares_);
}

void FramePipeline::ShareStep(const Step& step, std::unique_lock<std::mutex>& lock) {
  Slot& slot = *step.slot;
  const std::uint8_t* reference = slot.frames[0].get();
  const std::uint8_t* distorted = slot.frames[1].get();
  lock.unlock();
  FrameSums sums;
  std::exception_ptr error;
  try {
    sums = MeasureShare(geometry_, reference, distorted, ssim_, step.share, shares_);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  slot.sums.Add(sums);
  if (error && !slot.outcome.measure_error) slot.outcome.measure_error = error;
  if (++slot.shares_done < shares_) return;
  slot.outcome.figures = FiguresOf(geometry_, slot.sums, ssim_);
  slot.done = true;
  if (slot.outcome.measure_error) EndAt(slot.index);
}

void FramePipeline::EndAt(std::uint64_t index) {
  if (index >= last_frame_) return;
  last_frame_ = index;
  for (Slot& slot : slots_) {
    if (!slot.used || slot.index <= index) continue;
    slot.cancelled = true;
    if (slot.running == 0) Free(slot);
  }
}

void FramePipeline::Wake(unsigned steps) {
  for (unsigned i = 0; i < steps && i < helpers_.size(); ++i) steps_.notify_one();
}

std::optional<FrameOutcome> FramePipeline::ReadAgainFrom(Slot& slot,
                                                         std::unique_lock<std::mutex>& lock) {
  const std::uint64_t index = slot.index;
  const bool irregular[2] = {slot.irregular[0], slot.irregular[1]};
  // Every frame before this one was handed back; those after it that are being read or
  // measured are left to finish, then thrown away with it.
  draining_ = true;
  waiting_ = true;
  handed_back_.wait(lock, [&] { return running_ == 0; });
  waiting_ = false;
  draining_ = false;
  for (Slot& other : slots_) {
    if (other.used) Free(other);
  }
  in_turn_ = true;
  next_start_ = read_whole_ = index;
  last_frame_ = frames_limit_;
  for (Side& side : sides_) {
    side.reading = false;
    side.next = index;
  }
  for (int s = 0; s < 2; ++s) {
    if (!irregular[s]) continue;
    try {
      sides_[s].source->ContinueFrom(index);
      sides_[s].as_it_comes = true;
    } catch (...) {
      FrameOutcome failed;
      failed.read_errors[s] = std::current_exception();
      return failed;
    }
  }
  steps_.notify_all();
  return std::nullopt;
}

FramePipeline::Slot* FramePipeline::SlotOf(std::uint64_t index) {
  for (Slot& slot : slots_) {
    if (slot.used && slot.index == index) return &slot;
  }
  return nullptr;
}

void FramePipeline::Free(Slot& slot) { slot.used = false; }
