/*
 * Checks sleep_for against the real worker timers and against FakeClock, with every sleeper
 * spawned in a Scope on the UI loop that run_until drives.
 */
#include "platform/async/sleep.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallisk::async {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeClock;
using testing::run_pending;
using testing::run_until;

asio::awaitable<void> sleep_then_note(Clock::duration delay, std::string name,
                                      std::vector<std::string>& woke) {
  co_await sleep_for(delay);
  woke.push_back(name);
}

// Real timers: the 1 ms sleeper is spawned second but must wake before the 300 ms one.
TEST(WorkerTimers, EarlierDeadlineWakesFirst) {
  std::vector<std::string> woke;
  Scope scope;
  scope.spawn(sleep_then_note(300ms, "late", woke));
  scope.spawn(sleep_then_note(1ms, "early", woke));

  ASSERT_TRUE(run_until([&] { return woke.size() == 2; }));
  EXPECT_THAT(woke, ElementsAre("early", "late"));
}

TEST(FakeClock, SleepEndsOnlyWhenVirtualTimeReachesItsDeadline) {
  FakeClock clock;
  // With the override active, now() reads virtual time, so the later difference is exact.
  const Clock::time_point start = now();
  std::vector<std::string> woke;
  Scope scope;
  scope.spawn(sleep_then_note(10s, "sleeper", woke));
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 1; }));

  clock.advance(9s);
  // After 9 s the deadline is still ahead, so even after all pending work has run, no sleeper has
  // woken.
  run_pending();
  EXPECT_TRUE(woke.empty());

  clock.advance(1s);
  ASSERT_TRUE(run_until([&] { return !woke.empty(); }));
  EXPECT_EQ(now() - start, 10s);
  EXPECT_EQ(clock.pending_timers(), 0U);
}

TEST(FakeClock, PollingLoopRunsThroughLongWaitsAtOnce) {
  FakeClock clock;
  const Clock::time_point start = now();
  std::vector<Clock::duration> polled_at;
  bool finished = false;
  Scope scope;
  scope.spawn([](Clock::time_point start, std::vector<Clock::duration>& polled_at,
                 bool& finished) -> asio::awaitable<void> {
    for (int poll = 0; poll < 4; ++poll) {
      polled_at.push_back(now() - start);
      co_await sleep_for(10s);
    }
    finished = true;
  }(start, polled_at, finished));

  // Each pass waits until the task is either finished or parked in its next sleep, then adds 10 s.
  // The fifth pass sees finished, and its extra advance finds no timer.
  while (!finished) {
    ASSERT_TRUE(run_until([&] { return finished || clock.pending_timers() == 1; }));
    clock.advance(10s);
  }
  EXPECT_THAT(polled_at, ElementsAre(0s, 10s, 20s, 30s));
}

TEST(FakeClock, FiresInDeadlineOrderAndEqualDeadlinesInStartOrder) {
  struct Sleeper {
    std::string name;
    Clock::duration delay;
  };
  const std::vector<Sleeper> sleepers = {
      {"third", 30s}, {"first", 10s}, {"second", 20s}, {"first-too", 10s}};
  FakeClock clock;
  std::vector<std::string> woke;
  Scope scope;
  for (const Sleeper& sleeper : sleepers) {
    scope.spawn(sleep_then_note(sleeper.delay, sleeper.name, woke));
  }
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == sleepers.size(); }));

  // One minute passes all four deadlines, so a single advance fires every timer in key order.
  clock.advance(1min);
  ASSERT_TRUE(run_until([&] { return woke.size() == sleepers.size(); }));
  EXPECT_THAT(woke, ElementsAre("first", "first-too", "second", "third"));
}

TEST(FakeClock, DestroyedClockEndsSleepingTasksWithoutWakingThem) {
  std::vector<std::string> woke;
  Scope scope;
  {
    FakeClock clock;
    // Destroying the clock at the brace drops this pending timer, so the task ends without its
    // wake-up running.
    scope.spawn(sleep_then_note(1h, "sleeper", woke));
    ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 1; }));
  }
  ASSERT_TRUE(run_until([&] { return scope.task_count() == 0; }));
  EXPECT_TRUE(woke.empty());
}

}  // namespace
}  // namespace tallisk::async
