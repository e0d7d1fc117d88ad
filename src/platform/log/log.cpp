/*
 * Sends diagnostic text to standard output or standard error, or into the buffers of a live
 * LogCapture. One mutex guards the stream writes, the capture pointer and the buffers. Only one
 * capture is current: a new one replaces the pointer, and destroying any capture clears it.
 */
#include "platform/log/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tallisk::log {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
LogCapture* capture = nullptr;

}  // namespace

void write(bool to_err, std::string_view text) {
  std::lock_guard guard(lock());
  if (capture != nullptr) {
    (to_err ? capture->err_ : capture->out_).append(text);
    return;
  }
  std::FILE* stream = to_err ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), stream);
  // Whole lines reach a pipe at once, as on a terminal.
  if (text.find('\n') != std::string_view::npos) std::fflush(stream);
}

void out(std::string_view line) {
  std::string text(line);
  text += '\n';
  write(false, text);
}

void out_partial(std::string_view text) { write(false, text); }

void err(std::string_view line) {
  std::string text(line);
  text += '\n';
  write(true, text);
}

void fatal(std::string_view line) {
  err(line);
  // Both streams are flushed by hand because _Exit need not flush stdio buffers, and it runs no
  // atexit handlers or destructors.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

LogCapture::LogCapture() {
  std::lock_guard guard(lock());
  capture = this;
}

LogCapture::~LogCapture() {
  std::lock_guard guard(lock());
  capture = nullptr;
}

std::string LogCapture::out() const {
  std::lock_guard guard(lock());
  return out_;
}

std::string LogCapture::err() const {
  std::lock_guard guard(lock());
  return err_;
}

void LogCapture::clear() {
  std::lock_guard guard(lock());
  out_.clear();
  err_.clear();
}

}  // namespace tallisk::log
