// Where sleeps get their time from: the worker thread's timers, or a stand-in such as
// testing::FakeClock so that code with long waits can be tested quickly.
#pragma once

#include "platform/async/completion.hpp"
#include "platform/result.hpp"

#include <chrono>

namespace tallisk::async {

using Clock = std::chrono::steady_clock;

class TimerService {
 public:
  virtual ~TimerService() = default;

  // Any thread.
  virtual Clock::time_point now() const = 0;
  // Awaiting thread. Calls done, from any thread, once the deadline has passed.
  virtual CancelHook start_timer(Clock::time_point deadline, Completion<Done> done) = 0;
};

// Any thread. The service sleeps use now: the worker's timers unless an override is active.
TimerService& timer_service();

// The current service's time; use it for deadlines so that they follow a fake clock too.
Clock::time_point now();

// While alive, sleeps started anywhere use this service. Create and destroy it on the UI
// thread, one at a time, while no sleep started under another service is still pending.
class TimerServiceOverride {
 public:
  explicit TimerServiceOverride(TimerService& service);
  ~TimerServiceOverride();
  TimerServiceOverride(const TimerServiceOverride&) = delete;
  TimerServiceOverride& operator=(const TimerServiceOverride&) = delete;

 private:
  TimerService* previous_;
};

}  // namespace tallisk::async
