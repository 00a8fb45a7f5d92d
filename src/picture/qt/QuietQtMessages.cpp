#include "picture/qt/QuietQtMessages.h"

#include <QtGlobal>
#include <mutex>

namespace {

// A handler is process-wide and two pictures may load on two threads at once, so quietness is
// counted per thread rather than by swapping handlers in and out around each decode.
thread_local int t_quiet_depth = 0;
QtMessageHandler g_previous = nullptr;

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (t_quiet_depth > 0 && type != QtCriticalMsg && type != QtFatalMsg) return;
  if (g_previous != nullptr) g_previous(type, context, message);
}

}  // namespace

QuietQtMessages::QuietQtMessages() {
  static std::once_flag installed;
  std::call_once(installed, [] { g_previous = qInstallMessageHandler(Handler); });
  ++t_quiet_depth;
}

QuietQtMessages::~QuietQtMessages() { --t_quiet_depth; }
