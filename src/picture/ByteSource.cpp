#include "picture/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "picture/PictureError.h"

bool MemorySource::ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
  if (!Holds(offset, count)) return false;
  if (count != 0) std::memcpy(out, data_ + offset, count);
  return true;
}

FileSource::FileSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw PictureError(picture_messages::CannotOpen(path));
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
  if (!Holds(offset, count)) return false;
  auto* dst = static_cast<char*>(out);
  while (count > 0) {
    const ssize_t got = ::pread(fd_, dst, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    dst += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}
