#include "ui/BackgroundWork.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <exception>
#include <thread>

#include "ui/Application.h"

void WorkProgress::StopIfCancelled() const {
  if (Cancelled()) throw WorkCancelled{};
}

bool RunInBackground(QWidget* parent, const QString& label,
                     const std::function<void(WorkProgress&)>& work,
                     std::chrono::milliseconds delay) {
  const Busy busy;
  WorkProgress progress;
  std::exception_ptr error;
  bool cancelled = false;
  std::atomic<bool> done{false};
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work(progress);
    } catch (const WorkCancelled&) {
      cancelled = true;
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });

  // At first the window only repaints: a short piece of work needs no box, and a click meant
  // for what the window will show afterwards waits for it.
  QTimer::singleShot(delay, &loop, [&loop, &done] {
    if (!done.load()) loop.exit(1);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);

  if (!done.load()) {
    QProgressDialog box(label, QStringLiteral("Отмена"), 0, 1000, parent);
    box.setObjectName(QStringLiteral("WorkProgress"));
    box.setWindowTitle(QStringLiteral("ЗЕНТО  ТАРНЕЛ"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setMinimumDuration(0);
    box.setValue(progress.Permille());
    // «Отмена», Escape or the close box: the box goes, and the work stops at its next check.
    QObject::connect(&box, &QProgressDialog::canceled, &box, [&progress] { progress.Cancel(); });
    QObject::connect(&box, &QDialog::rejected, &box, [&progress] { progress.Cancel(); });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &box, [&progress, &box] {
      // A box once cancelled is not brought back by its next value.
      if (!progress.Cancelled()) box.setValue(progress.Permille());
    });
    tick.start(50);
    box.show();
    if (!done.load()) loop.exec();
    tick.stop();
  }
  worker.join();
  if (error) std::rethrow_exception(error);
  return !cancelled;
}
