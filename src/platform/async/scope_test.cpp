/*
 * Tests Scope on the default GLib main context, which run_until and run_pending drive from the
 * test thread. Most cases spawn stop_at, which counts its frame in a Trace and records reaching
 * its await and getting past it. The test waits until the task stands at the await, ends the
 * scope, then checks that the frame is gone and the task never resumed. PendingAwait lets one
 * parameterised test run this for a timer, a channel receive, a blocking pool job and a worker
 * operation, each under both cancel() and destruction. Other tests race a completion from another
 * thread against the scope's end, and check task counting, a task that ends its own scope,
 * detached tasks and failure logging.
 */
#include "platform/async/scope.hpp"

#include "platform/async/await_completion.hpp"
#include "platform/async/channel.hpp"
#include "platform/async/run_blocking.hpp"
#include "platform/async/sleep.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/fake_operation.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/async/worker.hpp"
#include "platform/log/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

namespace tallisk::async {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeOperation;
using testing::run_until;

// Counts the coroutine frames still alive.
class Alive {
 public:
  // The counter goes up here and down in the destructor, so it reads zero only once every frame
  // holding an Alive is destroyed; the referenced int must outlive all of them.
  explicit Alive(int& count) : count_(count) { ++count_; }
  ~Alive() { --count_; }
  Alive(const Alive&) = delete;
  Alive& operator=(const Alive&) = delete;

 private:
  int& count_;
};

// alive counts live stop_at frames; after is set only if the task resumed past its await, which
// every ending case expects never to happen.
struct Trace {
  int alive = 0;
  bool reached = false;
  bool after = false;
};

// The task every cancellation case runs: it records reaching the await and getting past it.
asio::awaitable<void> stop_at(std::function<asio::awaitable<void>()> await, Trace& trace) {
  // Declared first, so the count drops only when the coroutine frame itself is destroyed, not when
  // the await returns.
  Alive frame(trace.alive);
  trace.reached = true;
  // The await is created inside the task, so its operation starts only once the scope's executor
  // runs the task.
  co_await await();
  trace.after = true;
}

// One kind of await a task may stand at when its scope ends.
class PendingAwait {
 public:
  virtual ~PendingAwait() = default;
  virtual asio::awaitable<void> await() = 0;
  // The operation behind the await has started.
  virtual bool under_way() const = 0;
  // The operation has been told that nobody waits for it any more.
  virtual bool told_to_stop() const = 0;
};

// While the FakeClock exists it is the timer service, so the one-hour sleep never fires by itself.
// The pending count goes from 0 to 1 when the sleep starts, and back to 0 only once the cancel
// hook has removed the timer.
class TimerAwait final : public PendingAwait {
 public:
  asio::awaitable<void> await() override { return sleep_for(1h); }
  bool under_way() const override { return clock_.pending_timers() == 1; }
  bool told_to_stop() const override { return clock_.pending_timers() == 0; }

 private:
  FakeClock clock_;
};

class ChannelAwait final : public PendingAwait {
 public:
  asio::awaitable<void> await() override {
    // The receiver is taken by reference, so the PendingAwait must outlive the task. Nothing is
    // ever sent, so the receive can only end by cancellation.
    return [](Receiver<int>& receiver) -> asio::awaitable<void> {
      co_await receiver.receive();
    }(channel_.receiver);
  }
  // Both checks always pass, so this case verifies only that the task stops and its frame goes.
  bool under_way() const override { return true; }
  bool told_to_stop() const override { return true; }

 private:
  Channel<int> channel_ = make_channel<int>();
};

// A pool job that holds its thread until the test lets it go.
class PoolJobAwait final : public PendingAwait {
 public:
  // Opens the gate so a job blocked in run_blocking can return. It then waits until the job has
  // finished, or until it never started, so the pool thread is released before the next case runs.
  ~PoolJobAwait() override {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->open = true;
    }
    gate_->changed.notify_all();
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return gate_->finished || !gate_->started; });
  }

  asio::awaitable<void> await() override {
    // The job holds its own share of the gate, so the gate stays valid even if the job outlives
    // this object.
    return run_blocking([gate = gate_] {
      std::unique_lock lock(gate->mutex);
      gate->started = true;
      gate->changed.notify_all();
      // Only the destructor sets open, so ending the scope cannot release this wait; that is why
      // told_to_stop has nothing to check.
      gate->changed.wait(lock, [&] { return gate->open; });
      gate->finished = true;
      gate->changed.notify_all();
    });
  }
  bool under_way() const override {
    std::lock_guard lock(gate_->mutex);
    return gate_->started;
  }
  bool told_to_stop() const override { return true; }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
    bool finished = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Copies of FakeOperation share one state, so started and cancelled report what the worker thread
// did with the completion the coroutine's copy handed over.
class WorkerOperationAwait final : public PendingAwait {
 public:
  asio::awaitable<void> await() override {
    return [](FakeOperation<int> operation) -> asio::awaitable<void> {
      co_await operation.wait();
    }(operation_);
  }
  bool under_way() const override { return operation_.started(); }
  bool told_to_stop() const override { return operation_.cancelled(); }

 private:
  FakeOperation<int> operation_;
};

struct AwaitCase {
  std::string name;
  friend void PrintTo(const AwaitCase& item, std::ostream* out) { *out << item.name; }
  // make builds a fresh PendingAwait for each test, so no timer, gate or operation carries over
  // from one parameter to the next.
  std::function<std::unique_ptr<PendingAwait>()> make;
};

template <class Kind>
AwaitCase await_case(std::string name) {
  return {std::move(name), [] { return std::make_unique<Kind>(); }};
}

// With cancel, the scope survives and task_count can be checked; with destroy, the scope is reset
// and only the frame count and the operation are checked.
enum class Ending { cancel, destroy };

class ScopeEnd : public ::testing::TestWithParam<std::tuple<AwaitCase, Ending>> {};

TEST_P(ScopeEnd, StopsTheTaskAtItsAwaitAndTellsTheOperation) {
  const auto& [await_kind, ending] = GetParam();
  std::unique_ptr<PendingAwait> pending = await_kind.make();
  Trace trace;
  auto scope = std::make_unique<Scope>();
  scope->spawn(stop_at([&] { return pending->await(); }, trace));
  // The scope is ended only once the operation is under way, so the cancel hook is exercised
  // rather than the path where a task never starts.
  ASSERT_TRUE(run_until([&] { return trace.reached && pending->under_way(); }));

  if (ending == Ending::cancel) {
    scope->cancel();
  } else {
    scope.reset();
  }

  ASSERT_TRUE(run_until([&] {
    // In the destroy case the scope no longer exists, so task_count is asked only when scope is
    // still set.
    return trace.alive == 0 && pending->told_to_stop() && (!scope || scope->task_count() == 0);
  }));
  EXPECT_FALSE(trace.after);
}

// Combine yields 4 × 2 = 8 tests, named by the generator below, for example TimerCancelled or
// PoolJobDestroyed.
INSTANTIATE_TEST_SUITE_P(
    Awaits, ScopeEnd,
    ::testing::Combine(::testing::Values(await_case<TimerAwait>("Timer"),
                                         await_case<ChannelAwait>("ChannelReceive"),
                                         await_case<PoolJobAwait>("PoolJob"),
                                         await_case<WorkerOperationAwait>("WorkerOperation")),
                       ::testing::Values(Ending::cancel, Ending::destroy)),
    [](const ::testing::TestParamInfo<ScopeEnd::ParamType>& info) {
      return std::get<0>(info.param).name +
             (std::get<1>(info.param) == Ending::cancel ? "Cancelled" : "Destroyed");
    });

// A completion racing the scope's end from another thread; repeated so the two land in every
// order. Nothing iterates the loop between the start of the race and the end of the scope,
// so the task must never get past its await.
struct Race {
  // await starts the operation inside the task; set_off makes it complete from another thread, and
  // does nothing for operations that complete on their own.
  std::function<asio::awaitable<void>()> await;
  std::function<void()> set_off;
};

struct RaceCase {
  std::string name;
  friend void PrintTo(const RaceCase& item, std::ostream* out) { *out << item.name; }
  // make receives the round number, so a case can vary its timing from round to round.
  std::function<Race(int round)> make;
};

class ScopeEndRacingCompletion : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ScopeEndRacingCompletion, NeverResumesTheTaskNorCrashes) {
  for (int round = 0; round < 300; ++round) {
    Race race = GetParam().make(round);
    Trace trace;
    {
      // The scope is destroyed at the closing brace without the loop being iterated after set_off,
      // so any completion that has arrived is still queued on the UI loop when the scope ends.
      Scope scope;
      scope.spawn(stop_at(race.await, trace));
      ASSERT_TRUE(run_until([&] { return trace.reached; }));
      race.set_off();
      // Give the other thread a head start of varying length.
      for (int spin = 0; spin < round % 50; ++spin) {
        // round % 50 cycles from 0 to 49 yields; for example, round 123 yields 23 times.
        std::this_thread::yield();
      }
    }
    // Only now does the loop run, so any resumption queued before the scope ended must be dropped
    // rather than run.
    ASSERT_TRUE(run_until([&] { return trace.alive == 0; })) << "round " << round;
    ASSERT_FALSE(trace.after) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Completions, ScopeEndRacingCompletion,
    ::testing::Values(
        RaceCase{"WorkerOperation",
                 [](int) {
                   // A new operation each round; finish_on_worker stores the result as
                   // early_result if the worker has not yet received the completion, so either
                   // order completes it.
                   FakeOperation<int> operation;
                   return Race{[operation]() -> asio::awaitable<void> {
                                 return [](FakeOperation<int> op) -> asio::awaitable<void> {
                                   co_await op.wait();
                                 }(operation);
                               },
                               [operation] { operation.finish_on_worker(1); }};
                 }},
        RaceCase{"WorkerTimer",
                 [](int round) {
                   // No FakeClock is active, so this uses the real worker timers. round % 400
                   // equals round here, giving delays of 0 to 299 microseconds, so the timer fires
                   // at a different moment relative to the scope's end in each round.
                   return Race{
                       [round] { return sleep_for(std::chrono::microseconds(round % 400)); },
                       [] {}};
                 }},
        RaceCase{"PoolJob",
                 [](int) {
                   // The job returns at once on a pool thread, so its completion races the scope's
                   // end without any help from set_off.
                   return Race{
                       []() -> asio::awaitable<void> { co_await run_blocking([] { return 1; }); },
                       [] {}};
                 }},
        RaceCase{"ChannelSendFromWorker",
                 [](int) {
                   // Shared so that the await and set_off use one channel and it outlives the Race
                   // that made it.
                   auto channel = std::make_shared<Channel<int>>(make_channel<int>());
                   return Race{[channel]() -> asio::awaitable<void> {
                                 return
                                     [](std::shared_ptr<Channel<int>> ch) -> asio::awaitable<void> {
                                       co_await ch->receiver.receive();
                                     }(channel);
                               },
                               [sender = channel->sender] {
                                 // Posted to the worker context, so the send happens on the worker
                                 // thread while the UI thread destroys the scope.
                                 asio::post(worker_context(), [sender] { sender.send(1); });
                               }};
                 }}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

TEST(Scope, ResultAlreadyOnItsWayIsDroppedWhenTheScopeEnds) {
  FakeOperation<int> operation;
  Trace trace;
  Scope scope;
  scope.spawn(stop_at(
      [operation]() -> asio::awaitable<void> {
        return
            [](FakeOperation<int> op) -> asio::awaitable<void> { co_await op.wait(); }(operation);
      },
      trace));
  // Waiting for started ensures the worker holds the completion, so finish below delivers the
  // result instead of finding nothing.
  ASSERT_TRUE(run_until([&] { return trace.reached && operation.started(); }));

  operation.finish(5);  // the resumption is now queued on the UI loop
  scope.cancel();

  ASSERT_TRUE(run_until([&] { return trace.alive == 0; }));
  EXPECT_FALSE(trace.after);
  // It had finished: there was nothing left to stop.
  testing::run_pending();
  // FakeOperation's hook sets cancelled whenever it runs, so false here means the scope did not
  // call the hook for an operation that had already completed.
  EXPECT_FALSE(operation.cancelled());
}

TEST(Scope, FinishedTaskLeavesItsScope) {
  FakeClock clock;
  Scope scope;
  scope.spawn([]() -> asio::awaitable<void> { co_await sleep_for(1s); }());
  // The task is counted as soon as it is spawned, before the loop has run any of it.
  EXPECT_EQ(scope.task_count(), 1U);
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 1; }));

  clock.advance(1s);
  EXPECT_TRUE(run_until([&] { return scope.task_count() == 0; }));
}

TEST(Scope, TaskNotYetStartedNeverStarts) {
  bool ran = false;
  auto note_run = [](bool& ran) -> asio::awaitable<void> {
    ran = true;
    co_return;
  };
  Scope scope;
  // The task is queued but not yet run, so cancel drops it unstarted; the spawn after cancel is
  // dropped as well.
  scope.spawn(note_run(ran));
  scope.cancel();
  scope.spawn(note_run(ran));

  ASSERT_TRUE(run_until([&] { return scope.task_count() == 0; }));
  // Dispatches anything still queued, so a dropped task that ran anyway would have set ran.
  testing::run_pending();
  EXPECT_FALSE(ran);
}

TEST(Scope, TaskMayEndItsOwnScope) {
  FakeClock clock;
  Trace trace;
  auto scope = std::make_unique<Scope>();
  scope->spawn([](std::unique_ptr<Scope>& owner, Trace& trace) -> asio::awaitable<void> {
    Alive frame(trace.alive);
    // Destroys the scope from inside its own running task; the task then stops at the sleep that
    // follows, which this clock never fires.
    owner.reset();
    co_await sleep_for(1s);
    trace.after = true;
  }(scope, trace));

  ASSERT_TRUE(run_until([&] { return scope == nullptr && trace.alive == 0; }));
  EXPECT_FALSE(trace.after);
}

TEST(SpawnDetached, TaskOutlivesTheScopeThatStartedIt) {
  FakeClock clock;
  bool finished = false;
  auto scope = std::make_unique<Scope>();
  scope->spawn([](bool& finished) -> asio::awaitable<void> {
    // Detached from inside a scoped task, so the new task belongs to no scope.
    spawn_detached([](bool& finished) -> asio::awaitable<void> {
      co_await sleep_for(5s);
      finished = true;
    }(finished));
    co_return;
  }(finished));
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 1; }));

  // Ending the scope leaves the detached sleeper pending; only advancing the clock lets it finish.
  scope.reset();
  clock.advance(5s);
  EXPECT_TRUE(run_until([&] { return finished; }));
}

struct EndCase {
  std::string name;
  friend void PrintTo(const EndCase& item, std::ostream* out) { *out << item.name; }
  std::function<asio::awaitable<void>()> task;
  // Empty means nothing may reach the error log; otherwise the log must contain this text.
  std::string logged;
};

class TaskEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TaskEnd, LogsOnlyFailuresOtherThanCancellation) {
  log::LogCapture capture;
  {
    Scope scope;
    scope.spawn(GetParam().task());
    // The scope ends inside the braces, so anything it logs on destruction is also captured.
    ASSERT_TRUE(run_until([&] { return scope.task_count() == 0; }));
  }
  if (GetParam().logged.empty()) {
    EXPECT_EQ(capture.err(), "");
  } else {
    EXPECT_THAT(capture.err(), ::testing::HasSubstr(GetParam().logged));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TaskEnd,
    ::testing::Values(EndCase{"Success", []() -> asio::awaitable<void> { co_return; }, ""},
                      EndCase{"Failure",
                              []() -> asio::awaitable<void> {
                                // The zero-length sleep makes the throw happen after the task has
                                // resumed from an await, not on its first step.
                                co_await sleep_for(0s);
                                throw std::runtime_error("disk full");
                              },
                              "disk full"},
                      EndCase{"AbandonedOperation",
                              []() -> asio::awaitable<void> {
                                // An operation that drops its completion, as a dying thread would.
                                co_await await_completion<int>(
                                    [](Completion<int>) { return CancelHook(); });
                              },
                              ""}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk::async
