/*
 * Keeps virtual time and pending timers in a shared State behind one mutex. start_timer files each
 * completion under its deadline and a rising id, advance moves time on and fires every due timer,
 * and each cancel hook holds only a weak reference, so it does nothing once the clock is gone.
 */
#include "platform/async/testing/fake_clock.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tallisk::async::testing {

struct FakeClock::State {
  // Deadline first, then start order, so that equal deadlines fire in the order they were set.
  using Key = std::pair<Clock::time_point, std::uint64_t>;

  mutable std::mutex mutex;
  Clock::time_point now;
  std::uint64_t next_id = 0;
  std::map<Key, Completion<Done>> timers;
};

FakeClock::FakeClock() : state_(std::make_shared<State>()), installed_(*this) {}

FakeClock::~FakeClock() = default;

Clock::time_point FakeClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

CancelHook FakeClock::start_timer(Clock::time_point deadline, Completion<Done> done) {
  State::Key key;
  {
    std::lock_guard lock(state_->mutex);
    key = {deadline, state_->next_id++};
    state_->timers.emplace(key, std::move(done));
  }
  return [weak = std::weak_ptr<State>(state_), key] {
    auto state = weak.lock();
    if (!state) {
      return;
    }
    // Declared before the lock guard, so the extracted completion is destroyed only after the
    // mutex has been released.
    std::map<State::Key, Completion<Done>> removed;
    std::lock_guard lock(state->mutex);
    if (auto found = state->timers.find(key); found != state->timers.end()) {
      removed.insert(state->timers.extract(found));
    }
  };
}

void FakeClock::advance(Clock::duration by) {
  std::vector<Completion<Done>> due;
  {
    std::lock_guard lock(state_->mutex);
    state_->now += by;
    // Pairing now with UINT64_MAX makes upper_bound include every timer due exactly now: at now =
    // 10s, keys (10s, 3) and (10s, 7) fire, while (11s, 0) stays.
    auto end = state_->timers.upper_bound({state_->now, UINT64_MAX});
    for (auto timer = state_->timers.begin(); timer != end; ++timer) {
      due.push_back(std::move(timer->second));
    }
    state_->timers.erase(state_->timers.begin(), end);
  }
  // Completions run outside the lock, so one that calls back into the clock does not block on the
  // mutex.
  for (Completion<Done>& done : due) {
    std::move(done)(Done{});
  }
}

std::size_t FakeClock::pending_timers() const {
  std::lock_guard lock(state_->mutex);
  return state_->timers.size();
}

}  // namespace tallisk::async::testing
