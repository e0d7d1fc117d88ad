// For tests of readers that must not wait on a FIFO: one made at a path, whose writing end is
// opened once and closed again as soon as a reader opens it. A reader that would block in its
// open so gets an empty stream, and a test of it fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tallisk::fs::testing {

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

}  // namespace tallisk::fs::testing
