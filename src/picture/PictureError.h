#pragma once

#include <stdexcept>
#include <string>

// Why a picture could not be loaded. Code that must tell failures apart (an icon re-labelling
// its bitmap's error, the command line choosing an exit code) goes by this, never by the text.
enum class PictureFailure {
  NotValid,          // the reader rejects the file's contents
  OutOfMemory,       // the memory for the picture can't be had
  CannotOpen,        // the file can't be opened for reading, or is not a regular file
  UnknownExtension,  // no reader goes by the file's extension
  TooLarge,          // the picture exceeds a fixed limit of the reader, whatever memory is free
  ReaderMissing,     // the reader the file needs can't be loaded (the Qt readers' module)
};

// The one error a picture load raises. Its message is what the user reads, in English as the
// platform's own messages are ("Bitmap image is not valid", "Cannot open file /x/y.bmp"); its
// detail says what the message leaves out, for callers that report more than the window does:
// the system's reason a file could not be opened, or which fixed limit a picture exceeds.
class PictureError : public std::runtime_error {
 public:
  PictureError(PictureFailure reason, const std::string& message, std::string detail = {})
      : std::runtime_error(message), reason_(reason), detail_(std::move(detail)) {}

  PictureFailure Reason() const noexcept { return reason_; }
  const std::string& Detail() const noexcept { return detail_; }

 private:
  PictureFailure reason_;
  std::string detail_;
};

// The messages, in one place.
namespace picture_messages {
inline constexpr const char* kBitmapNotValid = "Bitmap image is not valid";
inline constexpr const char* kIconNotValid = "Icon image is not valid";
inline constexpr const char* kMetafileNotValid = "Metafile is not valid";
inline constexpr const char* kOutOfMemory = "Out of memory";
std::string UnknownExtension(const std::string& extension);  // without the dot
std::string CannotOpen(const std::string& path);
}  // namespace picture_messages
