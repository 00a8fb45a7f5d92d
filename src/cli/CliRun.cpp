#include "CliRun.h"

#include <cstdio>

#include "FormatPsnr.h"
#include "Picture.h"
#include "PictureError.h"
#include "Psnr.h"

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
           const std::string& separator) {
  Picture pictures[2];
  const std::string* names[2] = {&options.reference, &options.distorted};
  for (int i = 0; i < 2; ++i) {
    try {
      pictures[i] = Picture::Load(*names[i]);
    } catch (const PictureError& error) {
      ReportFailure(options, out, err, *names[i] + ": " + error.what(), kExitLoadFailed);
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
