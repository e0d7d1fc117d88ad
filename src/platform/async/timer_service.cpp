/*
 * Provides the default timer service, which times sleeps with asio steady timers on the worker
 * context. It also keeps a process-wide atomic pointer that TimerServiceOverride swaps in and
 * restores, and timer_service() reads it on every call.
 */
#include "platform/async/timer_service.hpp"

#include "platform/async/worker.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <memory>
#include <system_error>

namespace tallisk::async {
namespace {

class WorkerTimers final : public TimerService {
 public:
  Clock::time_point now() const override { return Clock::now(); }

  CancelHook start_timer(Clock::time_point deadline, Completion<Done> done) override {
    // Only the pending wait owns the timer: it is used and destroyed on the worker thread.
    auto timer = std::make_shared<asio::steady_timer>(worker_context(), deadline);
    // The cancel hook keeps only a weak reference, so it does not keep the timer alive; once the
    // wait handler has run and released its copy, lock() fails and the cancel does nothing.
    std::weak_ptr<asio::steady_timer> watch = timer;
    asio::post(worker_context(), [timer = std::move(timer), done = std::move(done)]() mutable {
      timer->async_wait([timer, done = std::move(done)](std::error_code error) mutable {
        // A cancelled wait completes with an error, so done is dropped without being called and
        // only a real expiry wakes the sleeper.
        if (!error) {
          std::move(done)(Done{});
        }
      });
    });
    return [watch] {
      // The cancel is posted to the worker thread, the thread that runs the timer's wait.
      asio::post(worker_context(), [watch] {
        if (auto timer = watch.lock()) {
          timer->cancel();
        }
      });
    };
  }
};

TimerService& worker_timers() {
  static WorkerTimers timers;
  return timers;
}

std::atomic<TimerService*> current_override{nullptr};

}  // namespace

TimerService& timer_service() {
  TimerService* service = current_override.load();
  return service != nullptr ? *service : worker_timers();
}

Clock::time_point now() { return timer_service().now(); }

// exchange returns the service that was installed before, which the destructor puts back.
TimerServiceOverride::TimerServiceOverride(TimerService& service)
    : previous_(current_override.exchange(&service)) {}

TimerServiceOverride::~TimerServiceOverride() { current_override.store(previous_); }

}  // namespace tallisk::async
