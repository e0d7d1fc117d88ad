/*
 * Tests the channel through Sender and Receiver, with the receiving coroutine run on the UI loop
 * by a Scope and driven by run_until and run_pending. The cases cover when the channel ends (last
 * sender dropped while the receiver waits, or before it receives), copies of the sender counting
 * as senders, order kept across several sending threads, sends refused after the receiver is gone,
 * a cancelled receive leaving the receiver usable, and receive_piled gathering everything that
 * piled up before one wakeup.
 */
#include "platform/async/channel.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tallisk::async {
namespace {

using ::testing::ElementsAre;
using testing::run_pending;
using testing::run_until;

struct Drained {
  std::vector<int> items;
  bool ended = false;
};

// Loops until receive yields empty, which happens only after every sender is gone and the queue is
// drained.
asio::awaitable<void> drain(Receiver<int> receiver, Drained& out) {
  while (std::optional<int> item = co_await receiver.receive()) {
    out.items.push_back(*item);
  }
  out.ended = true;
}

class ChannelEnd : public ::testing::TestWithParam<bool> {};

TEST_P(ChannelEnd, ReceiverDrainsThenSeesTheEndOnceTheSenderIsGone) {
  const bool close_while_waiting = GetParam();
  auto [sender, receiver] = make_channel<int>();
  // Held in an optional so reset() can drop the only sender at a chosen moment.
  std::optional<Sender<int>> held(std::move(sender));
  Drained drained;
  Scope scope;
  // True: the receiver is parked as the waiter, so drop_sender must wake it with an empty value.
  // False: both items are queued and no sender is left before the first receive.
  if (close_while_waiting) {
    scope.spawn(drain(std::move(receiver), drained));
    held->send(1);
    held->send(2);
    // Both items must have arrived first, so the receiver is waiting again when the sender goes.
    ASSERT_TRUE(run_until([&] { return drained.items.size() == 2; }));
    held.reset();
  } else {
    held->send(1);
    held->send(2);
    held.reset();
    scope.spawn(drain(std::move(receiver), drained));
  }

  ASSERT_TRUE(run_until([&] { return drained.ended; }));
  EXPECT_THAT(drained.items, ElementsAre(1, 2));
}

INSTANTIATE_TEST_SUITE_P(Moments, ChannelEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ClosedWhileWaiting" : "ClosedBeforeReceiving";
                         });

TEST(Channel, EveryCopyOfTheSenderKeepsItOpen) {
  auto [sender, receiver] = make_channel<int>();
  std::optional<Sender<int>> original(std::move(sender));
  // The copy constructor calls add_sender, so the count goes from 1 to 2.
  std::optional<Sender<int>> copy(*original);
  Drained drained;
  Scope scope;
  scope.spawn(drain(std::move(receiver), drained));

  original.reset();
  // Lets anything queued run, so ended being false shows the count only fell to 1.
  run_pending();
  EXPECT_FALSE(drained.ended);

  copy->send(4);
  copy.reset();
  ASSERT_TRUE(run_until([&] { return drained.ended; }));
  EXPECT_THAT(drained.items, ElementsAre(4));
}

TEST(Channel, ItemsFromSeveralThreadsArriveOnTheUiThreadInEachSendersOrder) {
  constexpr int senders = 4;
  constexpr int per_sender = 1000;
  auto channel = make_channel<std::pair<int, int>>();
  std::vector<std::vector<int>> received(senders);
  std::vector<std::thread::id> receiving_threads;
  bool ended = false;
  Scope scope;
  scope.spawn([](Receiver<std::pair<int, int>> receiver, std::vector<std::vector<int>>& received,
                 std::vector<std::thread::id>& threads, bool& ended) -> asio::awaitable<void> {
    while (auto item = co_await receiver.receive()) {
      received[item->first].push_back(item->second);
      threads.push_back(std::this_thread::get_id());
    }
    ended = true;
  }(std::move(channel.receiver), received, receiving_threads, ended));

  std::vector<std::thread> threads;
  for (int id = 0; id < senders; ++id) {
    // Each thread captures its own copy, so the channel stays open until the last thread's lambda
    // is destroyed.
    threads.emplace_back([id, sender = channel.sender] {
      for (int sequence = 0; sequence < per_sender; ++sequence) {
        sender.send({id, sequence});
      }
    });
  }
  { Sender<std::pair<int, int>> last = std::move(channel.sender); }
  for (std::thread& thread : threads) {
    thread.join();
  }

  ASSERT_TRUE(run_until([&] { return ended; }));
  std::vector<int> in_order(per_sender);
  for (int sequence = 0; sequence < per_sender; ++sequence) {
    in_order[sequence] = sequence;
  }
  for (const std::vector<int>& from_one : received) {
    // Items from different threads interleave, but each sender's own sequence 0 to 999 must arrive
    // in order.
    EXPECT_EQ(from_one, in_order);
  }
  EXPECT_THAT(receiving_threads, ::testing::Each(std::this_thread::get_id()));
}

TEST(Channel, SendsAfterTheReceiverIsGoneAreDroppedHarmlessly) {
  auto channel = make_channel<std::vector<int>>();
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) {
    threads.emplace_back([&refused, sender = channel.sender] {
      // Keeps sending until send returns false, so the receiver may be dropped while items pile up
      // in the queue.
      while (sender.send(std::vector<int>(64, 1))) {
      }
      ++refused;
    });
  }
  { Receiver<std::vector<int>> gone = std::move(channel.receiver); }
  for (std::thread& thread : threads) {
    thread.join();
  }

  // Each of the four threads saw exactly one refusal and then stopped.
  EXPECT_EQ(refused.load(), 4);
  EXPECT_FALSE(channel.sender.send({}));
}

TEST(Channel, ReceiverKeepsWorkingAfterACancelledReceive) {
  auto [sender, receiver] = make_channel<int>();
  bool waiting = false;
  bool cancelled_task_got_item = false;
  {
    Scope leaving;
    // The receiver is taken by reference, so it outlives the cancelled task and can be used again
    // below.
    leaving.spawn([](Receiver<int>& receiver, bool& waiting, bool& got) -> asio::awaitable<void> {
      waiting = true;
      co_await receiver.receive();
      got = true;
    }(receiver, waiting, cancelled_task_got_item));
    ASSERT_TRUE(run_until([&] { return waiting; }));
  }
  // Lets the cancellation finish, so the cancel hook has forgotten the parked wait before the send
  // below.
  run_pending();

  // With no waiter left, 9 is queued instead of being handed to the dead receive.
  sender.send(9);
  Drained drained;
  Scope staying;
  staying.spawn(drain(std::move(receiver), drained));
  ASSERT_TRUE(run_until([&] { return !drained.items.empty(); }));
  EXPECT_THAT(drained.items, ElementsAre(9));
  EXPECT_FALSE(cancelled_task_got_item);
}

TEST(Channel, APiledReceiveTakesEverythingSentBeforeItResumedInOrder) {
  auto [sender, receiver] = make_channel<int>();
  std::vector<std::vector<int>> wakeups;
  bool ended = false;
  Scope scope;
  scope.spawn([](Receiver<int> receiver, std::vector<std::vector<int>>& wakeups,
                 bool& ended) -> asio::awaitable<void> {
    for (std::vector<int> items = co_await receiver.receive_piled(); !items.empty();
         items = co_await receiver.receive_piled()) {
      wakeups.push_back(std::move(items));
    }
    ended = true;
  }(std::move(receiver), wakeups, ended));
  // Parks the coroutine in its first receive before anything is sent.
  run_pending();

  // All three are sent before the receiving thread runs again.
  sender.send(1);
  // The send of 1 wakes the parked receive; 2 and 3 queue up and take_queued moves them into the
  // same wakeup.
  sender.send(2);
  sender.send(3);
  ASSERT_TRUE(run_until([&] { return !wakeups.empty(); }));
  // Sent after the first wakeup was recorded, so it arrives in a second wakeup of its own.
  sender.send(4);
  { Sender<int> gone = std::move(sender); }
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_THAT(wakeups, ElementsAre(ElementsAre(1, 2, 3), ElementsAre(4)));
}

}  // namespace
}  // namespace tallisk::async
