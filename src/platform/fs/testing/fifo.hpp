// FIFOs for tests of code that must neither wait on one nor pass data through one: a reader's
// test gets a FIFO whose writer comes and goes, a writer's test one whose reader listens.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tallisk::fs::testing {

// One made at a path, whose writing end is opened once and closed again as soon as a reader opens
// it. A reader that would block in its open so gets an empty stream, and a test of it fails
// instead of hanging.
class OneShotFifo {
 public:
  explicit OneShotFifo(std::string path)
      : path_(std::move(path)), made_(::mkfifo(path_.c_str(), 0600) == 0) {
    if (made_) {
      writer_ = std::thread([this] {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      });
    }
  }
  ~OneShotFifo() {
    if (!made_) return;
    // A reader of our own releases the writer if nobody else opened the FIFO.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) ::close(fd);
  }
  OneShotFifo(const OneShotFifo&) = delete;
  OneShotFifo& operator=(const OneShotFifo&) = delete;

  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_;
  std::thread writer_;
};

// One made at a path with its reading end open, so that a writer that opens the FIFO does not
// block there either; what it sends can be read back. Meant for small writes, which fit into the
// pipe's buffer: a test of a writer that writes into it so fails instead of hanging.
class ListenedFifo {
 public:
  explicit ListenedFifo(const std::string& path)
      : reader_(::mkfifo(path.c_str(), 0600) == 0
                    ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                    : -1) {}
  ~ListenedFifo() {
    if (reader_ >= 0) ::close(reader_);
  }
  ListenedFifo(const ListenedFifo&) = delete;
  ListenedFifo& operator=(const ListenedFifo&) = delete;

  bool made() const { return reader_ >= 0; }

  // What writers have sent so far, without waiting for more.
  std::string sent() const {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reader_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int reader_;
};

}  // namespace tallisk::fs::testing
