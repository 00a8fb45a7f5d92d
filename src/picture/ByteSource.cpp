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
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; nothing but a
  // regular file is read, so the flag changes nothing for what is accepted.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    throw PictureError(PictureFailure::CannotOpen, picture_messages::CannotOpen(path),
                       std::strerror(errno));
  }
  struct stat info {};
  const char* why = nullptr;
  if (::fstat(fd_, &info) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = "is a directory";
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  }
  if (why != nullptr) {
    ::close(fd_);
    fd_ = -1;
    throw PictureError(PictureFailure::CannotOpen, picture_messages::CannotOpen(path), why);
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
