// zento-psnr: the window's measurement for scripts.
#include <QGuiApplication>
#include <QLocale>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/FdOutput.h"
#include "cli/Json.h"
#include "picture/Picture.h"

namespace {

const std::string kProgram = "zento-psnr";

// Qt's messages (a missing runtime folder and the like) are not this tool's output: a script
// reads standard error for our failures only. Only a fatal one is passed on.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::cerr << kProgram << ": " << message.toStdString() << "\n";
}

// Whether `path` is a runtime folder as the XDG base directory rules want it: a directory of
// ours, not a link, that only we may enter.
bool IsUsableRuntimeFolder(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

// Metafile text needs Qt's font machinery, which needs an application object, made on the
// offscreen platform since this tool never shows a window and must run without a display.
// Starting it, Qt looks for a sandbox marker in the runtime folder: a folder that XDG_RUNTIME_DIR
// names but that does not exist it creates, one with other permissions it changes, and without
// a usable one it falls back to creating <temporary folder>/runtime-<user>. This tool writes
// nothing but its output, so when the environment names no usable folder, both paths are
// pointed at a file while Qt starts: it rejects them without touching anything and knows of no
// runtime folder, which is true.
std::unique_ptr<QGuiApplication> StartQt(char* program_path) {
  qInstallMessageHandler(QuietQt);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qt_argc = 1;
  static char* qt_argv[] = {program_path, nullptr};
  if (IsUsableRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"))) {
    return std::make_unique<QGuiApplication>(qt_argc, qt_argv);
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const std::optional<std::string> saved_tmpdir =
      tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", "/dev/null", 1);
  ::setenv("TMPDIR", "/dev/null", 1);
  auto application = std::make_unique<QGuiApplication>(qt_argc, qt_argv);
  if (saved_tmpdir) {
    ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  return application;
}

// --pairs: the list from a file or standard input, a progress line when standard error is a
// terminal, Qt started only when a metafile comes up.
int RunPairs(const CliOptions& options, std::ostream& out, char* program_path,
             std::unique_ptr<QGuiApplication>& application) {
  std::ifstream file;
  if (options.pairs != "-") {
    file.open(options.pairs);
    if (!file) {
      const std::string reason = std::strerror(errno);
      ReportFailure(true, out, std::cerr,
                    {kExitUsage, options.pairs + ": Cannot open file: " + reason});
      return kExitUsage;
    }
  }
  BatchSettings settings;
  settings.jobs = options.jobs;
  settings.diff_maps = options.diff_map;
  settings.progress = ::isatty(STDERR_FILENO) == 1;
  settings.start_qt = [&] { application = StartQt(program_path); };
  // The text of each pair's PSNR as the one-number output prints it; Qt's locale is read
  // without an application object.
  settings.separator = QLocale::system().decimalPoint().toStdString();
  return RunBatch(options.pairs == "-" ? std::cin : file, out, std::cerr, settings);
}

int Run(int argc, char** argv, std::ostream& out) {
  const CliParse parse = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.error.empty()) {
    if (parse.options.json) {
      ReportFailure(true, out, std::cerr, {kExitUsage, parse.error});
    } else {
      std::cerr << kProgram << ": " << ValidUtf8(parse.error) << "\n"
                << UsageLine(kProgram) << "\n";
    }
    return kExitUsage;
  }
  if (parse.options.help) {
    out << HelpText(kProgram);
    return kExitMeasured;
  }
  if (parse.options.version) {
    out << kProgram << " " << ZT_VERSION << "\n";
    return kExitMeasured;
  }

  std::unique_ptr<QGuiApplication> application;
  if (!parse.options.pairs.empty()) return RunPairs(parse.options, out, argv[0], application);
  if (NeedsApplicationObject(parse.options.reference) ||
      NeedsApplicationObject(parse.options.distorted)) {
    application = StartQt(argv[0]);
  }
  const std::string separator = QLocale::system().decimalPoint().toStdString();
  try {
    return RunCli(parse.options, out, std::cerr, separator);
  } catch (const std::exception& error) {
    ReportFailure(parse.options.json, out, std::cerr,
                  {kExitMeasureFailed, std::string("unexpected failure: ") + error.what()});
  } catch (...) {
    ReportFailure(parse.options.json, out, std::cerr, {kExitMeasureFailed, "unexpected failure"});
  }
  return kExitMeasureFailed;
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsOccupied();
  FdOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  const int code = Run(argc, argv, out);
  out.flush();
  if (output.Error() != 0) {
    std::cerr << kProgram << ": cannot write the output: " << std::strerror(output.Error()) << "\n";
    return kExitWriteFailed;
  }
  return code;
}
