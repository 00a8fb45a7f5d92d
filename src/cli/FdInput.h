#pragma once

#include <array>
#include <streambuf>

// A stream buffer that reads a file descriptor as its bytes arrive (a pipe's first line is
// there as soon as it is written, not when a buffer fills) and raises std::system_error when a
// read fails, so that a list that can't be read (a folder, an I/O error) is told apart from one
// that has ended.
class FdInput final : public std::streambuf {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  FdInput(const FdInput&) = delete;
  FdInput& operator=(const FdInput&) = delete;

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::array<char, 64 * 1024> buffer_;
};
