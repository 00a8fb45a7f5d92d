// zento-psnr: the window's measurement for scripts. It starts without Qt's libraries; the
// readers that need them are loaded when a file does (cli/QtReaderModule.h).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "cli/Batch.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/FdInput.h"
#include "cli/FdOutput.h"
#include "cli/InputFile.h"
#include "cli/Json.h"
#include "cli/LocaleSeparator.h"
#include "cli/QtReaderModule.h"
#include "picture/QtReaders.h"

namespace {

const std::string kProgram = "zento-psnr";

// --pairs: the list from a file or standard input, read as it arrives, a progress line when
// standard error is a terminal, Qt started only when a metafile comes up.
int RunPairs(const CliOptions& options, std::ostream& out, char* program_path,
             QtApplication& application) {
  int fd = STDIN_FILENO;
  if (options.pairs != "-") {
    fd = ::open(options.pairs.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const std::string reason = std::strerror(errno);
      ReportFailure(true, out, std::cerr,
                    {kExitUsage, options.pairs + ": Cannot open file: " + reason});
      return kExitUsage;
    }
  }
  FdInput input(fd);
  std::istream list(&input);
  BatchSettings settings;
  settings.jobs = options.jobs;
  settings.list_name = options.pairs == "-" ? "standard input" : options.pairs;
  settings.diff_maps = options.diff_map;
  settings.services.ssim = options.ssim;
  settings.services.ms_ssim = options.ms_ssim;
  settings.services.whole_machine = options.jobs == 1;  // else pairs share the cores
  settings.progress = ::isatty(STDERR_FILENO) == 1;
  settings.start_qt = [&] { application.Start(kProgram.c_str(), program_path); };
  // The text of each pair's PSNR as the one-number output prints it.
  settings.separator = LocaleDecimalSeparator();
  const int code = RunBatch(list, out, std::cerr, settings);
  if (fd != STDIN_FILENO) ::close(fd);
  return code;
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
    out << kProgram << " " << ZT_VERSION << "\n" << ZT_LICENCE << "\n";
    return kExitMeasured;
  }

  QtApplication application;
  if (!parse.options.pairs.empty()) return RunPairs(parse.options, out, argv[0], application);
  // Each input's format is found here once; whether Qt is started and how the pair is read
  // both go by it.
  InputFile reference = SniffArgument(parse.options.reference);
  InputFile distorted = SniffArgument(parse.options.distorted);
  if (NeedsApplicationObject(reference) || NeedsApplicationObject(distorted)) {
    application.Start(kProgram.c_str(), argv[0]);
  }
  const std::string separator = LocaleDecimalSeparator();
  try {
    CliServices services;
    services.progress = ::isatty(STDERR_FILENO) == 1;
    return RunCli(parse.options, std::move(reference), std::move(distorted), out, std::cerr,
                  separator, services);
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
  // A reader that has gone away is a write that fails (EPIPE), reported with exit 4 like any
  // other lost output, rather than a death by signal that a script can't tell from a crash.
  ::signal(SIGPIPE, SIG_IGN);
  KeepStandardDescriptorsOccupied();
  SetQtReaderLoader(LoadQtReaderModule);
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
