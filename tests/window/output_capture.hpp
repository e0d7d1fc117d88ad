// Output capture for the window tests: a pipe copied into a text by a thread of its own, and
// a tee of one of this process's streams (the web view's processes inherit it, and WebKit
// writes the page's console to standard error).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tallisk::window::testing {

// Copies what arrives on a pipe into a text, by a thread of its own. The web view's processes
// inherit the writing end and may keep it open after their parent: it stops by flag, not by
// the pipe's end.
class PipeReader {
 public:
  // Also writes everything on to `forward` when it is not negative.
  void start(int read_end, int forward) {
    read_end_ = read_end;
    forward_ = forward;
    thread_ = std::thread([this] { copy(); });
  }
  ~PipeReader() { stop(); }

  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    close(read_end_);
  }
  std::string text() const {
    std::lock_guard guard(mutex_);
    return text_;
  }
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
  std::string since(std::size_t mark) const {
    const std::string all = text();
    return mark < all.size() ? all.substr(mark) : std::string();
  }

 private:
  void copy() {
    char buffer[4096];
    for (;;) {
      pollfd ready{.fd = read_end_, .events = POLLIN, .revents = 0};
      if (poll(&ready, 1, 20) <= 0) {
        if (stop_) return;
        continue;
      }
      const ssize_t got = read(read_end_, buffer, sizeof buffer);
      if (got <= 0) return;
      {
        std::lock_guard guard(mutex_);
        text_.append(buffer, static_cast<std::size_t>(got));
      }
      for (ssize_t written = 0; forward_ >= 0 && written < got;) {
        const ssize_t n =
            write(forward_, buffer + written, static_cast<std::size_t>(got - written));
        if (n <= 0) break;
        written += n;
      }
    }
  }

  int read_end_ = -1;
  int forward_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string text_;
};

// One of this process's output streams, together with the web view's processes that inherit
// it (WebKit writes the page's console there); everything still reaches the real stream.
class OutputTee {
 public:
  explicit OutputTee(int fd) : fd_(fd) {
    std::fflush(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    real_ = dup(fd_);
    dup2(ends[1], fd_);
    close(ends[1]);
    reader_.start(ends[0], real_);
  }
  ~OutputTee() {
    if (real_ < 0) return;
    std::fflush(nullptr);
    dup2(real_, fd_);
    reader_.stop();
    close(real_);
  }
  OutputTee(const OutputTee&) = delete;
  OutputTee& operator=(const OutputTee&) = delete;

  std::string text() const {
    std::fflush(nullptr);
    return reader_.text();
  }
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
  // Everything written after the mark (a size of text() taken earlier).
  std::string since(std::size_t mark) const {
    std::fflush(nullptr);
    return reader_.since(mark);
  }

 private:
  int fd_;
  int real_ = -1;
  PipeReader reader_;
};

}  // namespace tallisk::window::testing
