// An input's format is found once, and an input that can be read only once (a pipe) is read by
// the same descriptor that looked at it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "cli/InputFile.h"
#include "testutils/ByteWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

// Two 4 x 2 frames of 4:2:0 with their header: 8 samples of Y, 2 of U, 2 of V each.
Bytes TwoFrameY4m(std::uint8_t first_sample) {
  const std::string header = "YUV4MPEG2 W4 H2 C420jpeg\n";
  Bytes bytes(header.begin(), header.end());
  for (int frame = 0; frame < 2; ++frame) {
    const std::string mark = "FRAME\n";
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    for (int i = 0; i < 12; ++i) bytes.push_back(std::uint8_t(i == 0 ? first_sample : 16 + 8 * i));
  }
  return bytes;
}

// Writes `bytes` into the FIFO at `path` once, as a producer on the other end of a pipe does,
// then ends at once any later opening of it for reading, until `finished`: a reader that opens
// the FIFO again finds an end of file instead of waiting for ever.
void FeedOnce(const std::string& path, const Bytes& bytes, const std::atomic<bool>& finished) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);  // a lost reader is EPIPE, not a death
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  while (!finished) {
    const int again = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (again >= 0) ::close(again);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// A YUV4MPEG2 stream from a named pipe (`zento-psnr <(ffmpeg ...) b.y4m`) is looked at and
// read through one opening: the bytes that told it apart are not lost to the reader.
TEST(InputFile, ReadsASequenceFromAPipeThatCanBeReadOnce) {
  TempDir dir;
  const std::string fifo = dir.File("a.y4m"), b = dir.File("b.y4m"), copy = dir.File("c.y4m");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteBytes(b, TwoFrameY4m(60));
  WriteBytes(copy, TwoFrameY4m(50));
  CliOptions options;
  options.json = true;
  options.distorted = b;

  options.reference = copy;
  std::ostringstream from_file, file_err;
  ASSERT_EQ(RunCli(options, from_file, file_err, "."), 0) << file_err.str();

  options.reference = fifo;
  std::atomic<bool> finished{false};
  std::thread producer(FeedOnce, fifo, TwoFrameY4m(50), std::cref(finished));
  std::ostringstream from_pipe, pipe_err;
  const int code = RunCli(options, from_pipe, pipe_err, ".");
  finished = true;
  producer.join();
  EXPECT_EQ(code, 0) << pipe_err.str();
  EXPECT_EQ(from_pipe.str(), from_file.str());
}

// A list of pairs never waits for a pipe's writer: the file is left to its reader, which
// refuses what is not a regular file.
TEST(InputFile, SniffsAPipeInAListWithoutWaitingForItsWriter) {
  TempDir dir;
  const std::string fifo = dir.File("p.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const InputFile input = SniffFile(fifo);
  EXPECT_EQ(input.format, ContentFormat::Unknown);
  EXPECT_EQ(input.stream, nullptr);
  EXPECT_FALSE(input.IsSequence());
}
