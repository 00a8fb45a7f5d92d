#include "picture/PictureError.h"

namespace picture_messages {
std::string UnknownExtension(const std::string& extension) {
  return "Unknown picture file extension (." + extension + ")";
}
std::string CannotOpen(const std::string& path) { return "Cannot open file " + path; }
}  // namespace picture_messages
