#include "cli/CliRun.h"

#include <exception>
#include <new>
#include <thread>

#include "cli/Json.h"
#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"
#include "picture/PictureError.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory";

// One picture's load: the picture, or why not.
struct LoadSlot {
  Picture picture;
  std::optional<CliFailure> failure;
  std::exception_ptr unexpected;
};

void LoadInto(LoadSlot& slot, const std::string& path, const CliServices& services) {
  try {
    slot.picture = services.load(path);
  } catch (const PictureError& error) {
    slot.failure = LoadFailure(path, error);
  } catch (const std::bad_alloc&) {
    slot.failure = CliFailure{kExitOutOfMemory, path + ": " + kOutOfMemory};
  } catch (...) {
    // Whatever else a reader throws belongs to the thread that asked for the picture; left
    // here it would end the process.
    slot.unexpected = std::current_exception();
  }
}

}  // namespace

CliFailure LoadFailure(const std::string& path, const PictureError& error) {
  switch (error.Reason()) {
    case PictureFailure::CannotOpen:
      // The holder's message names the file again; the reason is what a script's user lacks.
      return {kExitLoadFailed, path + ": Cannot open file: " + error.Detail()};
    case PictureFailure::OutOfMemory:
      return {kExitOutOfMemory, path + ": " + kOutOfMemory};
    case PictureFailure::TooLarge:
      return {kExitLoadFailed, path + ": Picture too large: " + error.Detail()};
    case PictureFailure::NotValid:
    case PictureFailure::UnknownExtension:
      break;
  }
  return {kExitLoadFailed, path + ": " + error.what()};
}

LoadedPair LoadPair(const std::string& reference, const std::string& distorted,
                    const CliServices& services) {
  // Both files are read at once: on a machine with more than one core, reading the second
  // picture costs no time. Metafiles are played one after the other on this thread, since
  // their text goes through Qt's font machinery, which belongs to the application's thread.
  LoadSlot loads[2];
  if (services.parallel_loading && !IsMetafileName(reference) && !IsMetafileName(distorted)) {
    std::thread second(LoadInto, std::ref(loads[1]), std::cref(distorted), std::cref(services));
    LoadInto(loads[0], reference, services);
    second.join();
  } else {
    LoadInto(loads[0], reference, services);
    LoadInto(loads[1], distorted, services);
  }
  LoadedPair pair;
  for (LoadSlot& slot : loads) {
    if (slot.unexpected) std::rethrow_exception(slot.unexpected);
    if (slot.failure) {
      pair.failure = slot.failure;
      return pair;
    }
  }
  pair.reference = std::move(loads[0].picture);
  pair.distorted = std::move(loads[1].picture);
  return pair;
}

void ReportFailure(bool json, std::ostream& out, std::ostream& err, const CliFailure& failure) {
  if (json) {
    out << JsonObject()
               .AddString("error", failure.message)
               .AddNumber("code", std::uint64_t(failure.code))
               .Text()
        << "\n";
  } else {
    err << failure.message << "\n";
  }
}

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err,
           const std::string& separator, const CliServices& services) {
  LoadedPair pair = LoadPair(options.reference, options.distorted, services);
  if (pair.failure) {
    ReportFailure(options.json, out, err, *pair.failure);
    return pair.failure->code;
  }

  const PsnrOutcome outcome = MeasurePsnr(pair.reference.Pixels(), pair.distorted.Pixels());
  if (outcome.kind != PsnrOutcome::Measured) {
    const CliFailure failure = outcome.kind == PsnrOutcome::OutOfMemory
                                   ? CliFailure{kExitOutOfMemory, kOutOfMemory}
                                   : CliFailure{kExitMeasureFailed, MessageFor(outcome.kind).text};
    ReportFailure(options.json, out, err, failure);
    return failure.code;
  }

  const std::string text = FormatPsnr(outcome.psnr, separator);
  if (options.json) {
    out << JsonObject()
               .Add("psnr", JsonNumber(outcome.psnr))
               .AddString("text", text)
               .AddNumber("sse", outcome.sse)
               .AddNumber("width", std::uint64_t(outcome.width))
               .AddNumber("height", std::uint64_t(outcome.height))
               .Text()
        << "\n";
  } else {
    out << text << "\n";
  }
  return kExitMeasured;
}
