/*
 * Implements sleep_for by fixing an absolute deadline on the active timer service's clock and
 * awaiting that service's timer, whose cancel hook goes to await_completion.
 */
#include "platform/async/sleep.hpp"

#include "platform/async/await_completion.hpp"

namespace tallisk::async {

asio::awaitable<void> sleep_for(Clock::duration delay) {
  TimerService& timers = timer_service();
  const Clock::time_point deadline = timers.now() + delay;
  co_await await_completion<Done>([&timers, deadline](Completion<Done> done) {
    return timers.start_timer(deadline, std::move(done));
  });
}

}  // namespace tallisk::async
