/*
 * Tests block_on and with_timeout. The block_on cases check the result, the thread each await
 * resumes on, void tasks and rethrown failures. The race cases run with_timeout under block_on,
 * wrapping the raced work in traced() so the test sees whether code after the await ran and
 * whether its coroutine frame was destroyed. The last two cases run on the UI loop through a
 * Scope, driven by run_until, with a FakeClock, so the limit and cancellation are checked against
 * fake time.
 */
#include "platform/async/block_on.hpp"

#include "platform/async/run_blocking.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/sleep.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/fake_operation.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/async/with_timeout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tallisk::async {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeOperation;
using testing::run_until;

TEST(BlockOn, RunsTheTaskOnTheCallingThreadAndReturnsItsResult) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> resumed_on;
  const int result = block_on([](std::vector<std::thread::id>& resumed_on) -> asio::awaitable<int> {
    co_await sleep_for(1ms);
    resumed_on.push_back(std::this_thread::get_id());
    const int value = co_await run_blocking([] { return 21; });
    resumed_on.push_back(std::this_thread::get_id());
    co_return value * 2;
  }(resumed_on));

  EXPECT_EQ(result, 42);
  // Both the sleep and the pool job resume on the calling thread, because block_on runs its
  // private io_context there.
  EXPECT_THAT(resumed_on, ::testing::ElementsAre(caller, caller));
}

TEST(BlockOn, FinishesVoidTasks) {
  bool ran = false;
  block_on([](bool& ran) -> asio::awaitable<void> {
    co_await sleep_for(0ms);
    ran = true;
  }(ran));
  EXPECT_TRUE(ran);
}

TEST(BlockOn, RethrowsAFailureOfTheTask) {
  EXPECT_THROW(block_on([]() -> asio::awaitable<int> {
                 co_await sleep_for(0ms);
                 throw std::runtime_error("no profile");
               }()),
               std::runtime_error);
}

// What a raced task got up to.
struct Trace {
  // Set only once the raced work has produced a value, so it stays false when the task is stopped
  // at its await.
  bool after = false;
  // True while the frame of traced() exists; it must read false after the race, whether the task
  // finished or was stopped.
  bool frame_alive = false;
};

// Lives in the coroutine frame, so its destructor runs whenever that frame is destroyed, by
// returning or by being torn down after cancellation.
class FrameFlag {
 public:
  explicit FrameFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~FrameFlag() { flag_ = false; }
  FrameFlag(const FrameFlag&) = delete;
  FrameFlag& operator=(const FrameFlag&) = delete;

 private:
  bool& flag_;
};

asio::awaitable<int> traced(asio::awaitable<int> work, Trace& trace) {
  FrameFlag frame(trace.frame_alive);
  const int value = co_await std::move(work);
  trace.after = true;
  co_return value;
}

// Things a case leaves for the test to do once the race is over.
using AfterRace = std::vector<std::function<void()>>;

struct RaceCase {
  std::string name;
  friend void PrintTo(const RaceCase& item, std::ostream* out) { *out << item.name; }
  // Takes the case's AfterRace list so a case can leave cleanup that may only run after block_on
  // has returned.
  std::function<asio::awaitable<int>(AfterRace&)> work;
  Clock::duration limit;
  // Empty when the limit is expected to win.
  std::optional<int> expected;
};

class WithTimeoutUnderBlockOn : public ::testing::TestWithParam<RaceCase> {};

TEST_P(WithTimeoutUnderBlockOn, GivesTheResultOrStopsTheTask) {
  const RaceCase& race = GetParam();
  Trace trace;
  AfterRace after_race;
  // block_on returns only once everything started on its context has ended, so frame_alive can be
  // checked straight afterwards.
  const std::optional<int> result =
      block_on(with_timeout(traced(race.work(after_race), trace), race.limit));
  // Runs after the race, for example releasing the pool job that with_timeout left running.
  for (const auto& step : after_race) {
    step();
  }

  EXPECT_EQ(result, race.expected);
  EXPECT_EQ(trace.after, race.expected.has_value());
  EXPECT_FALSE(trace.frame_alive);
}

asio::awaitable<int> answer_after(Clock::duration delay) {
  co_await sleep_for(delay);
  co_return 5;
}

asio::awaitable<int> never_finishing_operation(AfterRace&) {
  // Nobody finishes it; the cancel hook drops the completion on the worker thread.
  co_return co_await FakeOperation<int>().wait();
}

asio::awaitable<int> job_holding_its_thread(AfterRace& after_race) {
  // The job outlives the race: the timeout must not wait for the pool thread.
  auto release = std::make_shared<std::promise<void>>();
  after_race.push_back([release] { release->set_value(); });
  auto wait_for_release = [released = release->get_future().share()] {
    released.wait();
    return 5;
  };
  // The job blocks its pool thread until the after-race step sets the promise; with_timeout must
  // give up at 10ms anyway, and the job's late result is dropped.
  co_return co_await run_blocking(std::move(wait_for_release));
}

INSTANTIATE_TEST_SUITE_P(
    Races, WithTimeoutUnderBlockOn,
    ::testing::Values(
        RaceCase{"AnswersAtOnce", [](AfterRace&) -> asio::awaitable<int> { co_return 5; }, 1h, 5},
        RaceCase{"AnswersAfterAWait", [](AfterRace&) { return answer_after(1ms); }, 1h, 5},
        RaceCase{"SleepsTooLong", [](AfterRace&) { return answer_after(1h); }, 10ms, std::nullopt},
        RaceCase{"WorkerOperationNeverFinishes", never_finishing_operation, 10ms, std::nullopt},
        RaceCase{"PoolJobStillRunning", job_holding_its_thread, 10ms, std::nullopt}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

// A void task yields a bool instead of an optional: true if it finished within the limit.
TEST(WithTimeout, ReportsWhetherAVoidTaskFinished) {
  EXPECT_TRUE(block_on(with_timeout(sleep_for(0ms), 1h)));
  EXPECT_FALSE(block_on(with_timeout(sleep_for(1h), 10ms)));
}

TEST(WithTimeout, RethrowsAFailureOfTheTask) {
  EXPECT_THROW(block_on(with_timeout(
                   []() -> asio::awaitable<int> {
                     co_await sleep_for(0ms);
                     throw std::runtime_error("bad answer");
                   }(),
                   1h)),
               std::runtime_error);
}

TEST(WithTimeout, LimitFollowsTheFakeClockOnTheUiLoop) {
  FakeClock clock;
  std::optional<std::optional<int>> result;
  Scope scope;
  scope.spawn([](std::optional<std::optional<int>>& result) -> asio::awaitable<void> {
    result = co_await with_timeout(answer_after(1h), 10s);
  }(result));
  // Waits until two timers are pending, the 1h sleep and the 10s limit, so the advance below
  // reaches both.
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 2; }));

  // Advancing exactly 10s fires the limit but leaves the 1h sleep unexpired.
  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  // No timers left means the losing sleep was cancelled along with its task.
  EXPECT_EQ(clock.pending_timers(), 0U);
}

TEST(WithTimeout, EndingTheAwaitingTaskStopsTheRacedTaskAndItsTimer) {
  FakeClock clock;
  Trace trace;
  bool after_race = false;
  Scope scope;
  scope.spawn([](Trace& trace, bool& after_race) -> asio::awaitable<void> {
    co_await with_timeout(traced(answer_after(1h), trace), 2h);
    after_race = true;
  }(trace, after_race));
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 2; }));

  // Cancelling the outer task must reach the raced task and the limit timer, not just stop the
  // awaiting task.
  scope.cancel();
  ASSERT_TRUE(run_until([&] { return scope.task_count() == 0 && !trace.frame_alive; }));
  EXPECT_FALSE(trace.after);
  EXPECT_FALSE(after_race);
  EXPECT_EQ(clock.pending_timers(), 0U);
}

}  // namespace
}  // namespace tallisk::async
