// zento-psnr: the window's measurement for scripts.
#include <QGuiApplication>
#include <QLocale>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "picture/Picture.h"

namespace {

void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::cerr << "zento-psnr: " << message.toStdString() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = "zento-psnr";
  const CliParse parse = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.error.empty()) {
    std::cerr << program << ": " << parse.error << "\n" << UsageLine(program) << "\n";
    return kExitUsage;
  }
  if (parse.options.help) {
    std::cout << UsageLine(program) << "\n\n"
              << "Prints the PSNR of DISTORTED against REFERENCE in decibels, computed on the\n"
                 "8-bit luminance of every pixel. Pictures: "
              << JoinedExtensions(".", ", ") << ".\n\n"
              << "  --json     one JSON object: psnr, text, sse, width, height; or error, code\n"
                 "  --help     this text\n"
                 "  --version  the version\n\n"
                 "Exit: 0 measured, 1 the pictures can't be measured (sizes differ, too large,\n"
                 "out of memory), 2 usage error, 3 a picture can't be loaded.\n";
    return kExitMeasured;
  }
  if (parse.options.version) {
    std::cout << program << " " << ZT_VERSION << "\n";
    return kExitMeasured;
  }

  // Metafile text needs Qt's font machinery, which needs an application object. Bitmaps and
  // icons don't, and starting one costs more than reading a small picture, so it is made only
  // for metafiles: on the offscreen platform, since this tool never shows a window and must
  // run without a display. Qt sees none of our arguments, and its chatter (a missing runtime
  // folder and the like) stays off a script's standard error.
  std::unique_ptr<QGuiApplication> application;
  if (IsMetafileName(parse.options.reference) || IsMetafileName(parse.options.distorted)) {
    qInstallMessageHandler(QuietQt);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qt_argc = 1;
    static char* qt_argv[] = {argv[0], nullptr};
    application = std::make_unique<QGuiApplication>(qt_argc, qt_argv);
  }

  const std::string separator = QLocale::system().decimalPoint().toStdString();
  return RunCli(parse.options, std::cout, std::cerr, separator);
}
