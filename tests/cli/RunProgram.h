#pragma once

// Runs the command-line program as a script would: its own environment, its standard output
// captured, sent to a file, closed, or a pipe nobody reads.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class StdoutTo { Captured, DevFull, Closed, BrokenPipe };

struct ProgramRun {
  int exit_code = -1;  // -1 when it ended by a signal
  std::string out;
  std::string err;
};

struct ProgramSettings {
  std::vector<std::string> args;
  // Variables set (a value) or removed (nullopt) for the child; the rest is inherited.
  std::map<std::string, std::optional<std::string>> environment;
  StdoutTo stdout_to = StdoutTo::Captured;
  std::string stdin_text;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  return text;
}

inline ProgramRun RunProgram(const std::string& program, const ProgramSettings& settings) {
  ProgramRun run;
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) return run;
  if (settings.stdout_to == StdoutTo::BrokenPipe) {
    ::close(out_pipe[0]);  // nobody will read
    out_pipe[0] = -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(err_pipe[1], 2);
    switch (settings.stdout_to) {
      case StdoutTo::Captured:
      case StdoutTo::BrokenPipe:
        ::dup2(out_pipe[1], 1);
        break;
      case StdoutTo::DevFull: {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
        break;
      }
      case StdoutTo::Closed:
        ::close(1);
        break;
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    // As a shell starts it: SIGPIPE at its default (this process ignores it while feeding).
    ::signal(SIGPIPE, SIG_DFL);
    for (const auto& [name, value] : settings.environment) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : settings.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(in_pipe[0]);
  std::thread feeder([&] {
    const void* data = settings.stdin_text.data();
    std::size_t left = settings.stdin_text.size();
    ::signal(SIGPIPE, SIG_IGN);
    while (left > 0) {
      const ssize_t n = ::write(in_pipe[1], data, left);
      if (n <= 0) break;
      data = static_cast<const char*>(data) + n;
      left -= std::size_t(n);
    }
    ::close(in_pipe[1]);
  });
  std::thread err_reader([&] { run.err = ReadAll(err_pipe[0]); });
  if (out_pipe[0] >= 0) run.out = ReadAll(out_pipe[0]);
  err_reader.join();
  feeder.join();
  if (out_pipe[0] >= 0) ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline ProgramSettings WithArgs(std::vector<std::string> args) {
  ProgramSettings settings;
  settings.args = std::move(args);
  return settings;
}

// A program left running with pipes on its standard input and output, for a test that talks to
// it a line at a time. Every wait is bounded, so that a program that does not answer fails the
// test instead of hanging it.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args) {
    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      ::signal(SIGPIPE, SIG_DFL);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
  }
  ~RunningProgram() {
    CloseInput();
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Write(const std::string& text) {
    ::signal(SIGPIPE, SIG_IGN);
    return ::write(in_, text.data(), text.size()) == ssize_t(text.size());
  }
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // The next line of its output without its newline, or nullopt when none came within `limit`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, std::size_t(n));
    }
  }
  // Its exit code once its input is closed; -1 when it ended by a signal, or was killed for not
  // ending within `limit`.
  int Finish(std::chrono::milliseconds limit) {
    CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};
