#include "cli/CliFailure.h"

#include <cstdint>
#include <new>

#include "cli/Json.h"

CliFailure OutOfMemory(const std::string& name) {
  const std::string text = picture_messages::kOutOfMemory;
  return {kExitOutOfMemory, name.empty() ? text : name + ": " + text};
}

CliFailure LoadFailure(const std::string& path, const PictureError& error) {
  switch (error.Reason()) {
    case PictureFailure::CannotOpen:
      // The holder's message names the file again; the reason is what a script's user lacks.
      return {kExitLoadFailed, path + ": Cannot open file: " + error.Detail()};
    case PictureFailure::OutOfMemory:
      return OutOfMemory(path);
    case PictureFailure::TooLarge:
      return {kExitLoadFailed, path + ": Picture too large: " + error.Detail()};
    case PictureFailure::NotValid:
    case PictureFailure::UnknownExtension:
    case PictureFailure::ReaderMissing:  // names the module and why it can't be loaded
      break;
  }
  return {kExitLoadFailed, path + ": " + error.what()};
}

CliFailure LoadFailureOf(const std::string& path, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const PictureError& picture_error) {
    return LoadFailure(path, picture_error);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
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
