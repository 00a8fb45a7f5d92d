#include "picture/module/GuiApplication.h"

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

struct QtApplicationHandle {
  QGuiApplication application;
  QtApplicationHandle(int& argc, char** argv) : application(argc, argv) {}
};

namespace {

std::string g_program_name;

// Qt's messages (a missing runtime folder and the like) are not the tool's output: a script
// reads standard error for the tool's failures only. Only a fatal one is passed on.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::cerr << g_program_name << ": " << message.toStdString() << "\n";
}

// Whether `path` is a runtime folder as the XDG base directory rules want it: a directory of
// ours, not a link, that only we may enter.
bool IsUsableRuntimeFolder(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

}  // namespace

// Made on the offscreen platform, since the tool never shows a window and must run without a
// display. Starting it, Qt looks for a sandbox marker in the runtime folder: a folder that
// XDG_RUNTIME_DIR names but that does not exist it creates, one with other permissions it
// changes, and without a usable one it falls back to creating <temporary folder>/runtime-<user>.
// The tool writes nothing but its output, so when the environment names no usable folder, both
// paths are pointed at a file while Qt starts: it rejects them without touching anything and
// knows of no runtime folder, which is true.
QtApplicationHandle* StartGuiApplication(const char* program_name, char* program_path) {
  g_program_name = program_name;
  qInstallMessageHandler(QuietQt);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qt_argc = 1;
  static char* qt_argv[] = {program_path, nullptr};
  if (IsUsableRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"))) {
    return new QtApplicationHandle(qt_argc, qt_argv);
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const std::optional<std::string> saved_tmpdir =
      tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", "/dev/null", 1);
  ::setenv("TMPDIR", "/dev/null", 1);
  auto* application = new QtApplicationHandle(qt_argc, qt_argv);
  if (saved_tmpdir) {
    ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  return application;
}

void StopGuiApplication(QtApplicationHandle* application) { delete application; }
