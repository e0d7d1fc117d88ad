// When the window stops loading its page again after the page's process ended: a page whose
// process ends each time it loads would otherwise reload for ever.
#pragma once

#include <chrono>
#include <deque>

namespace tallisk::window {

class CrashLoopGuard {
 public:
  using Clock = std::chrono::steady_clock;
  // This many ends within the span stop the reloads, for good.
  static constexpr int ends_that_stop = 3;
  static constexpr Clock::duration span = std::chrono::minutes(1);

  // Counts an end of the page's process at `at` (times never go back); true when the page may
  // be loaded again.
  bool reload_after_end(Clock::time_point at);
  bool stopped() const { return stopped_; }

 private:
  std::deque<Clock::time_point> recent_;
  bool stopped_ = false;
};

}  // namespace tallisk::window
