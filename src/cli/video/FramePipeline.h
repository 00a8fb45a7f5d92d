#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/video/FrameSource.h"
#include "cli/video/VideoFigures.h"

// What one frame of both sequences came to, handed back in the sequences' order.
struct FrameOutcome {
  // Whether each sequence had the frame, read whole; false at its end or where reading failed.
  bool has[2] = {false, false};
  std::exception_ptr read_errors[2];  // why reading the frame failed, if it did
  std::exception_ptr measure_error;   // why measuring failed (memory ran out)
  FrameFigures figures;               // when both were read and measured
};

struct PipelineSettings {
  bool ssim = false;
  std::uint64_t frames = 0;  // the frames to read at most; 0 for all there are
  unsigned threads = 0;      // to work on, the caller's among them; 0 for one a core
  // A part of a frame read by one thread is at least this much (the tests make it small).
  std::uint64_t least_read_part = 512 << 10;
};

// Two sequences read and measured frame by frame, several frames at once, on a pool of threads
// started once, and handed back strictly in order, as reading them one after the other would.
//
// A frame goes through a slot: its two frames are read into the slot's buffers (in parts, by
// several threads, where they are read at their places), then measured in shares of rows
// (MeasureShare) by as many threads as are free; its outcome waits in the slot until the caller
// takes it. The slots' number follows from the frames' size (kFramesInFlightBytes), so memory is
// bounded whatever the frames.
//
// Inputs that can be read at any offset (FrameSource::ReadsFramesAt) are read frame by frame
// and part by part wherever the threads are, assuming every frame is where raw frames or plain
// "FRAME\n" lines put it. Where a thread finds otherwise (a FRAME line with parameters, a frame cut
// short), the frames from there on are read again one after the other: once the caller has taken
// every frame before it, the pool is left to finish what it holds, the later slots are emptied, and
// that sequence is read on as it comes (FrameSource::ContinueFrom), so that what it says about the
// frame (or any later one) is what reading it from the start would have said. Standard input and
// pipes are read one frame after the other from the start; a frame of either sequence is then
// read only once both of the frame before were read whole, as they always were.
//
// Threads that can't be started (an address-space limit) leave fewer, or the caller's alone,
// which then does every step itself, in the same order as ever.
class FramePipeline {
 public:
  // Frames of `bytes[i]` for sequence i (0 for one known to hold no frame, whose end is then
  // found without a buffer). Raises std::bad_alloc when not even two slots fit.
  FramePipeline(FrameSource* const sources[2], const std::uint64_t bytes[2],
                const PipelineSettings& settings);
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // The next frame's outcome, working on the pool's steps meanwhile. Not called again after an
  // outcome without both frames, with an error, or for a frame beyond settings.frames.
  FrameOutcome Next();

  // For the tests: the threads wanted (the caller's among them) and the slots.
  unsigned Threads() const { return threads_; }
  std::size_t Slots() const { return slots_.size(); }

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> frames[2];
    bool used = false;
    std::uint64_t index = 0;          // of its frame, from 0
    unsigned read_parts[2] = {1, 1};  // each frame is read in, by as many threads
    unsigned parts_started[2] = {0, 0};
    unsigned parts_done[2] = {0, 0};
    bool read_done[2] = {false, false};
    bool ended[2] = {false, false};      // part 0 found the sequence's end
    bool irregular[2] = {false, false};  // found by a part: to read one after the other
    std::uint16_t highest[2] = {0, 0};   // of the parts' samples
    unsigned shares_started = 0;
    unsigned shares_done = 0;
    unsigned running = 0;    // steps on it now
    bool cancelled = false;  // beyond a frame that ends the run
    bool done = false;       // its outcome is ready (or it is to be read again)
    FrameSums sums;
    FrameOutcome outcome;

    // The slot is frame `frame`'s, with nothing of it read, each side's to be read in `parts`.
    void Take(std::uint64_t frame, const unsigned parts[2]);
  };
  struct Side {
    FrameSource* source = nullptr;
    bool as_it_comes = false;  // read with ReadFrame, one frame after the other
    bool empty = false;        // known to hold no frame: its buffers hold nothing
    bool reading = false;      // a frame of it is being read (only one at a time, in turn)
    std::uint64_t next = 0;    // the frame to read next, in turn
  };
  struct Step {
    Slot* slot = nullptr;
    int side = -1;  // a read of a part of that sequence's frame, or
    unsigned part = 0;
    unsigned share = 0;      // a share of the measurement
    bool at_offset = false;  // the read: with ReadFramePartAt
    bool may_go_on = false;  // and, if irregular, go on as it comes at once
  };

  void StartHelpers();
  void Work();
  // The step to take next, marked as taken; nothing when none can be taken now.
  std::optional<Step> NextStep();
  // Takes the step with the lock released, and records what came of it.
  void Run(const Step& step, std::unique_lock<std::mutex>& lock);
  void ReadStep(const Step& step, std::unique_lock<std::mutex>& lock);
  void ShareStep(const Step& step, std::unique_lock<std::mutex>& lock);
  // No frame after `index` is wanted: later slots are emptied once nothing runs on them.
  void EndAt(std::uint64_t index);
  // Wakes as many helpers as `steps` came up, or all there are.
  void Wake(unsigned steps);
  // The frames from `slot`'s on are read again, in turn, the sequences found irregular there as
  // they come; an outcome when one of them can't be read on.
  std::optional<FrameOutcome> ReadAgainFrom(Slot& slot, std::unique_lock<std::mutex>& lock);
  Slot* SlotOf(std::uint64_t index);
  void Free(Slot& slot);

  Side sides_[2];
  VideoGeometry geometry_;
  bool ssim_;
  std::uint64_t last_frame_;  // the last frame (from 0) that may be wanted
  std::uint64_t frames_limit_;
  unsigned threads_ = 1;
  unsigned read_parts_ = 1;  // of a frame read at its place while frames are not read in turn
  unsigned shares_ = 1;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  // Each thread waits for only what it takes: the helpers for steps, as many woken as steps
  // come up; the caller for any step's end, which may hand it its frame.
  std::condition_variable steps_;
  std::condition_variable handed_back_;
  bool waiting_ = false;   // the caller, on handed_back_
  bool in_turn_ = false;   // frames are read one after the other
  bool draining_ = false;  // no step is handed out until those running end
  bool stopping_ = false;
  bool started_ = false;           // the helpers
  unsigned running_ = 0;           // steps being taken
  std::uint64_t next_start_ = 0;   // the next frame to take a slot
  std::uint64_t next_report_ = 0;  // the next frame handed back
  std::uint64_t read_whole_ = 0;   // frames from 0 read whole on both sides, in turn
  std::vector<std::thread> helpers_;
};
