#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class QWidget;

// What a piece of work running off the interface thread shares with it: how far it has come,
// and whether the user has asked it to stop. The work reports and checks as it goes; the
// interface thread only reads and asks.
class WorkProgress {
 public:
  // `done` of `total` steps (rows, bytes) are behind.
  void Report(std::uint64_t done, std::uint64_t total) {
    if (total > 0) permille_.store(int(std::min(done, total) * 1000 / total));
  }
  int Permille() const { return permille_.load(); }

  void Cancel() { cancelled_.store(true); }
  bool Cancelled() const { return cancelled_.load(); }
  // Ends the work, by raising WorkCancelled, once it has been cancelled.
  void StopIfCancelled() const;

 private:
  std::atomic<int> permille_{0};
  std::atomic<bool> cancelled_{false};
};

// Raised inside the work when the user cancelled it; RunInBackground takes it back.
struct WorkCancelled {};

// Runs `work` on a thread of its own while the window goes on repainting. Until the work has
// taken `delay`, input waits (as it would for work done on the spot); after that a modal box
// headed `label` shows its progress with «Отмена». Returns true when the work ended, false
// when the user cancelled it (whatever the work made is then the caller's to drop). An
// exception the work raises is raised here, on the interface thread.
bool RunInBackground(QWidget* parent, const QString& label,
                     const std::function<void(WorkProgress&)>& work,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(500));
