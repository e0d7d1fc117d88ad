/*
 * Tests that UiExecutor work runs later, in posting order, and only on the thread that iterates
 * its own GLib context. They also check that coroutines awaiting timers, pool jobs, worker
 * operations and channels resume on that thread. Most tests post or spawn work, then call
 * run_until, which iterates a context until a flag or count shows the work has finished. Locals
 * are captured by reference, which holds because each test waits for its work before returning.
 */
#include "platform/async/ui_executor.hpp"

#include "platform/async/channel.hpp"
#include "platform/async/run_blocking.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/sleep.hpp"
#include "platform/async/testing/fake_operation.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/async/worker.hpp"
#include "platform/glib/handles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tallisk::async {
namespace {

using ::testing::ElementsAre;
using testing::run_until;

TEST(UiExecutor, RunsWorkFromAnotherThreadInPostingOrderOnTheIteratingThread) {
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::vector<bool> on_ui;
  // This check runs on the worker thread, so it must be false, and the five posts below come from
  // a thread other than the UI thread.
  asio::post(worker_context(), [&] {
    on_ui.push_back(ui_executor().running_in_this_thread());
    for (int i = 0; i < 5; ++i) {
      asio::post(ui_executor(), [&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        on_ui.push_back(ui_executor().running_in_this_thread());
      });
    }
  });

  ASSERT_TRUE(run_until([&] { return order.size() == 5; }));
  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4));
  EXPECT_THAT(threads, ::testing::Each(ui_thread));
  // There are six entries: one false from the worker, then one true from each of the five runs on
  // the UI thread.
  EXPECT_THAT(on_ui, ElementsAre(false, true, true, true, true, true));
}

TEST(UiExecutor, NeverRunsWorkInline) {
  bool ran = false;
  asio::post(ui_executor(), [&] { ran = true; });
  // Still false straight after the post, because the executor reports blocking.never and nothing
  // runs until the context is iterated.
  EXPECT_FALSE(ran);
  ASSERT_TRUE(run_until([&] { return ran; }));
}

TEST(UiExecutor, RunsWorkOnlyWhenItsOwnContextIterates) {
  const glib::GMainContextPtr private_context(g_main_context_new());
  {
    UiContext ui(private_context.get());
    bool ran = false;
    asio::post(ui.get_executor(), [&] { ran = true; });

    // The work waits on the private context, so ran stays false after run_pending. Only iterating
    // private_context itself, as run_until does here through its third argument, runs it.
    testing::run_pending();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(run_until([&] { return ran; }, std::chrono::seconds(30), private_context.get()));
    // Executors compare by UiContext address, so this one differs from the default context's
    // executor.
    EXPECT_NE(ui.get_executor(), ui_executor());
  }
}

// Every kind of await must come back to the UI thread, whichever thread finished the work.
struct AwaitKind {
  // Shown as the parameter's name in failure output and, through the instantiation's lambda, as
  // the test name.
  std::string name;
  friend void PrintTo(const AwaitKind& item, std::ostream* out) { *out << item.name; }
  std::function<asio::awaitable<void>(std::vector<std::thread::id>&)> await_once;
};

asio::awaitable<void> await_timer(std::vector<std::thread::id>&) {
  co_await sleep_for(std::chrono::milliseconds(1));
}

// The only kind that records where its work ran, so the test can check the job was off the UI
// thread.
asio::awaitable<void> await_pool_job(std::vector<std::thread::id>& seen) {
  const std::thread::id job_thread =
      co_await run_blocking([] { return std::this_thread::get_id(); });
  seen.push_back(job_thread);
}

asio::awaitable<void> await_worker_operation(std::vector<std::thread::id>&) {
  testing::FakeOperation<int> operation;
  operation.finish_on_worker(7);
  EXPECT_EQ(co_await operation.wait(), 7);
}

asio::awaitable<void> await_channel_fed_by_worker(std::vector<std::thread::id>&) {
  auto [sender, receiver] = make_channel<int>();
  asio::post(worker_context(), [sender = std::move(sender)] { sender.send(3); });
  EXPECT_EQ(co_await receiver.receive(), 3);
}

class ResumesOnUiThread : public ::testing::TestWithParam<AwaitKind> {};

TEST_P(ResumesOnUiThread, AfterEachAwait) {
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<std::thread::id> resumed_on;
  std::vector<std::thread::id> elsewhere;
  bool done = false;
  Scope scope;
  // The coroutine takes its state as parameters, not captures. Captures live in the lambda
  // temporary, which dies once spawn's argument is built, while parameters are kept in the
  // coroutine frame.
  scope.spawn([](const AwaitKind& kind, std::vector<std::thread::id>& resumed_on,
                 std::vector<std::thread::id>& elsewhere, bool& done) -> asio::awaitable<void> {
    for (int round = 0; round < 3; ++round) {
      co_await kind.await_once(elsewhere);
      resumed_on.push_back(std::this_thread::get_id());
    }
    done = true;
  }(GetParam(), resumed_on, elsewhere, done));

  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_THAT(resumed_on, ElementsAre(ui_thread, ui_thread, ui_thread));
  // Holds trivially for kinds that record nothing; for PoolJob it shows the job ran off the UI
  // thread.
  EXPECT_THAT(elsewhere, ::testing::Each(::testing::Ne(ui_thread)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ResumesOnUiThread,
    ::testing::Values(AwaitKind{"Timer", await_timer}, AwaitKind{"PoolJob", await_pool_job},
                      AwaitKind{"WorkerOperation", await_worker_operation},
                      AwaitKind{"ChannelFedByWorker", await_channel_fed_by_worker}),
    [](const ::testing::TestParamInfo<AwaitKind>& info) { return info.param.name; });

TEST(RunBlocking, HandsBackValuesAndFinishesVoidJobs) {
  int result = 0;
  bool wrote = false;
  bool done = false;
  Scope scope;
  scope.spawn([](int& result, bool& wrote, bool& done) -> asio::awaitable<void> {
    // 6 * 7 = 42 is computed in a blocking job and handed back as the job's value.
    result = co_await run_blocking([] { return 6 * 7; });
    co_await run_blocking([&wrote] { wrote = true; });
    done = true;
  }(result, wrote, done));

  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(wrote);
}

}  // namespace
}  // namespace tallisk::async
