#pragma once

#include <stdexcept>
#include <string>

// The one error a picture load raises. Its message is what the user reads, in English as the
// platform's own messages are ("Bitmap image is not valid", "Cannot open file /x/y.bmp").
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
