/*
 * Hands records to the one installed RecordCapture under a mutex and drops them when none is
 * installed. Constructing a capture installs it, and destroying any capture uninstalls whichever
 * is current.
 */
#include "platform/log/records.hpp"

#include <mutex>

namespace tallisk::log {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
RecordCapture* sink = nullptr;

}  // namespace

void record(Level level, std::string_view target, std::string_view text) {
  std::lock_guard guard(lock());
  if (sink != nullptr) sink->records_.push_back({level, std::string(target), std::string(text)});
}

RecordCapture::RecordCapture() {
  std::lock_guard guard(lock());
  sink = this;
}

RecordCapture::~RecordCapture() {
  std::lock_guard guard(lock());
  sink = nullptr;
}

std::vector<Record> RecordCapture::records() const {
  std::lock_guard guard(lock());
  return records_;
}

}  // namespace tallisk::log
