// Races a coroutine against a time limit and stops it if the limit passes first.
#pragma once

#include "platform/async/await_completion.hpp"
#include "platform/async/sleep.hpp"
#include "platform/result.hpp"

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tallisk::async {

namespace detail {

template <class T>
struct RaceOutcome {
  std::optional<T> value;  // empty when the limit passed first
  std::exception_ptr failure;
};

// The task and its end (a timer, or another awaited event) run as two child coroutines on the
// awaiting coroutine's executor, so everything here happens on one thread. The first to finish
// decides and cancels the other; the outcome is handed on once both have ended, so no child
// outlives the race.
template <class T>
class Race {
 public:
  explicit Race(Completion<RaceOutcome<T>> done) : done_(std::move(done)) {}

  asio::cancellation_slot task_slot() { return task_signal_.slot(); }
  asio::cancellation_slot timer_slot() { return timer_signal_.slot(); }

  void task_finished(T value) {
    if (decide()) {
      outcome_.value.emplace(std::move(value));
      timer_signal_.emit(asio::cancellation_type::terminal);
    }
  }

  void task_ended(std::exception_ptr failure) {
    if (failure && decide()) {
      outcome_.failure = failure;
      timer_signal_.emit(asio::cancellation_type::terminal);
    }
    child_ended();
  }

  void timer_ended(std::exception_ptr failure) {
    if (!failure && decide()) {
      task_signal_.emit(asio::cancellation_type::terminal);
    }
    child_ended();
  }

  // The awaiting task was cancelled.
  void cancel() {
    task_signal_.emit(asio::cancellation_type::terminal);
    timer_signal_.emit(asio::cancellation_type::terminal);
  }

 private:
  bool decide() { return !std::exchange(decided_, true); }

  void child_ended() {
    if (--running_ == 0) {
      std::move(done_)(std::move(outcome_));
    }
  }

  Completion<RaceOutcome<T>> done_;
  RaceOutcome<T> outcome_;
  bool decided_ = false;
  int running_ = 2;
  // Each child's cancellation state lives in its signal; the children keep the race alive.
  asio::cancellation_signal task_signal_;
  asio::cancellation_signal timer_signal_;
};

template <class T, class Value>
asio::awaitable<void> run_in_race(asio::awaitable<T> task, std::shared_ptr<Race<Value>> race) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    race->task_finished(Done{});
  } else {
    race->task_finished(co_await std::move(task));
  }
}

template <class T, class Value>
CancelHook start_race(const asio::any_io_executor& executor, asio::awaitable<T> task,
                      asio::awaitable<void> end, Completion<RaceOutcome<Value>> done) {
  auto race = std::make_shared<Race<Value>>(std::move(done));
  asio::co_spawn(executor, std::move(end),
                 asio::bind_cancellation_slot(
                     race->timer_slot(), [race](std::exception_ptr e) { race->timer_ended(e); }));
  asio::co_spawn(executor, run_in_race<T, Value>(std::move(task), race),
                 asio::bind_cancellation_slot(
                     race->task_slot(), [race](std::exception_ptr e) { race->task_ended(e); }));
  return [weak = std::weak_ptr<Race<Value>>(race)] {
    if (auto alive = weak.lock()) {
      alive->cancel();
    }
  };
}

// Runs the task until it finishes or `end` does, whichever comes first (see Race).
template <class T>
asio::awaitable<RaceOutcome<std::conditional_t<std::is_void_v<T>, Done, T>>> race_against(
    asio::awaitable<T> task, asio::awaitable<void> end) {
  using Value = std::conditional_t<std::is_void_v<T>, Done, T>;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto start = [&executor, &task, &end](Completion<RaceOutcome<Value>> done) {
    return start_race<T, Value>(executor, std::move(task), std::move(end), std::move(done));
  };
  co_return co_await await_completion<RaceOutcome<Value>>(std::move(start));
}

// A race's outcome as the awaiting task sees it: the failure rethrown, else the value, empty
// (false for a void task) when the task lost.
template <class T, class Value>
std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> race_result(
    RaceOutcome<Value> outcome) {
  if (outcome.failure) {
    std::rethrow_exception(outcome.failure);
  }
  if constexpr (std::is_void_v<T>) {
    return outcome.value.has_value();
  } else {
    return std::move(outcome.value);
  }
}

}  // namespace detail

// Empty (false for a void task) when the limit passed first.
template <class T>
using TimeoutResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// Awaiting thread. Runs the task on the awaiting coroutine's executor; if it has not finished
// within the limit (timed by timer_service()), cancels it and, once it has stopped, resumes with
// an empty result. An exception from the task is rethrown here. Cancelling the awaiting task
// cancels both the task and the timer.
template <class T>
asio::awaitable<TimeoutResult<T>> with_timeout(asio::awaitable<T> task, Clock::duration limit) {
  co_return detail::race_result<T>(
      co_await detail::race_against(std::move(task), sleep_for(limit)));
}

}  // namespace tallisk::async
