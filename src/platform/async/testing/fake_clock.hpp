// Virtual time for tests: while a FakeClock exists, sleeps and timeouts wait for advance()
// instead of the real clock, so loops that wait for seconds run at once.
#pragma once

#include "platform/async/timer_service.hpp"

#include <cstddef>
#include <memory>

namespace tallisk::async::testing {

// Create and destroy it on the UI thread; the other members are callable from any thread.
// Timers still pending when it is destroyed end their sleeping tasks as if cancelled.
class FakeClock final : public TimerService {
 public:
  FakeClock();
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  Clock::time_point now() const override;
  CancelHook start_timer(Clock::time_point deadline, Completion<Done> done) override;

  // Moves time on and fires every timer now due, earliest deadline first (ties in start
  // order). The sleeping coroutines resume when their executor next runs.
  void advance(Clock::duration by);
  // Timers started and neither fired nor cancelled.
  std::size_t pending_timers() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  TimerServiceOverride installed_;
};

}  // namespace tallisk::async::testing
