/*
 * Keeps the end times from the last minute; the third end within it stops reloads, and once
 * stopped every later call refuses.
 */
#include "platform/window/crash_loop_guard.hpp"

namespace tallisk::window {

bool CrashLoopGuard::reload_after_end(Clock::time_point at) {
  if (stopped_) return false;
  while (!recent_.empty() && at - recent_.front() >= span) recent_.pop_front();
  recent_.push_back(at);
  stopped_ = recent_.size() >= static_cast<std::size_t>(ends_that_stop);
  return !stopped_;
}

}  // namespace tallisk::window
