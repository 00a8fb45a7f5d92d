#pragma once

#include <array>
#include <streambuf>

// A stream buffer that writes to a file descriptor and remembers the first failure, so that the
// program can tell a script that its output was lost (a full disk, a closed descriptor, a pipe
// whose reader went away while SIGPIPE is ignored) instead of reporting success. After a
// failure, further output is dropped.
class FdOutput final : public std::streambuf {
 public:
  explicit FdOutput(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  ~FdOutput() override { sync(); }
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  // The errno of the first failed write, or 0. Call after flushing the stream.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  int error_ = 0;
  std::array<char, 64 * 1024> buffer_;
};

// Makes sure descriptors 0, 1 and 2 are open, so that no file this process opens takes the
// number of a closed standard output and receives what was meant for it. A closed one is
// re-opened on /dev/null for reading only: writes to it still fail, and are reported.
void KeepStandardDescriptorsOccupied();
