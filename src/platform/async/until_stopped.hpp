// Races a coroutine against a stop request and stops it if the stop comes first: a wait that
// a stop button must be able to end, whatever it waits for.
#pragma once

#include "platform/async/with_timeout.hpp"

#include <asio/awaitable.hpp>

#include <stop_token>
#include <utility>

namespace tallisk::async {

// Awaiting thread. Ends once a stop is requested on `stop`, from any thread; at once when it
// was requested already. Cancellable.
asio::awaitable<void> stop_requested(std::stop_token stop);

// Awaiting thread. Runs the task on the awaiting coroutine's executor; if a stop is requested
// before it has finished, cancels it and, once it has stopped, resumes with an empty result
// (false for a void task). An exception from the task is rethrown here. Cancelling the awaiting
// task cancels the task too.
template <class T>
asio::awaitable<TimeoutResult<T>> until_stopped(asio::awaitable<T> task, std::stop_token stop) {
  co_return detail::race_result<T>(
      co_await detail::race_against(std::move(task), stop_requested(std::move(stop))));
}

}  // namespace tallisk::async
