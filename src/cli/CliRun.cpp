#include "cli/CliRun.h"

#include <cstdio>
#include <new>
#include <thread>

#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"
#include "picture/Picture.h"
#include "picture/PictureError.h"

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

namespace {

void ReportFailure(const CliOptions& options, std::ostream& out, std::ostream& err,
                   const std::string& message, int code) {
  if (options.json) {
    out << "{\"error\": " << JsonString(message) << ", \"code\": " << code << "}\n";
  } else {
    err << message << "\n";
  }
}

}  // namespace

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err,
           const std::string& separator, bool parallel_loading) {
  // Both files are read at once: on a machine with more than one core, reading the second
  // picture costs no time. Metafiles are played one after the other on this thread, since
  // their text goes through Qt's font machinery, which belongs to the application's thread.
  // Failures are reported in order, the reference's first.
  Picture pictures[2];
  std::string errors[2];
  const std::string* names[2] = {&options.reference, &options.distorted};
  auto load = [&](int i) {
    try {
      pictures[i] = Picture::Load(*names[i]);
    } catch (const PictureError& error) {
      errors[i] = error.what();
    } catch (const std::bad_alloc&) {
      errors[i] = picture_messages::kOutOfMemory;
    }
  };
  if (parallel_loading && !IsMetafileName(options.reference) &&
      !IsMetafileName(options.distorted)) {
    std::thread second(load, 1);
    load(0);
    second.join();
  } else {
    load(0);
    load(1);
  }
  for (int i = 0; i < 2; ++i) {
    if (!errors[i].empty()) {
      ReportFailure(options, out, err, *names[i] + ": " + errors[i], kExitLoadFailed);
      return kExitLoadFailed;
    }
  }

  const PsnrOutcome outcome = MeasurePsnr(pictures[0].Pixels(), pictures[1].Pixels());
  if (outcome.kind != PsnrOutcome::Measured) {
    ReportFailure(options, out, err, MessageFor(outcome.kind).text, kExitMeasureFailed);
    return kExitMeasureFailed;
  }

  const std::string text = FormatPsnr(outcome.psnr, separator);
  if (options.json) {
    // The full extended value: 21 significant digits read back to the same long double.
    char psnr[64];
    std::snprintf(psnr, sizeof psnr, "%.21Lg", outcome.psnr);
    out << "{\"psnr\": " << psnr << ", \"text\": " << JsonString(text)
        << ", \"sse\": " << outcome.sse << ", \"width\": " << outcome.width
        << ", \"height\": " << outcome.height << "}\n";
  } else {
    out << text << "\n";
  }
  return kExitMeasured;
}
