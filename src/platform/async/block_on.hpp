// Runs a coroutine to its end on the calling thread, for start-up work done before any window
// (and so any GLib loop) exists.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tallisk::async {

namespace detail {

template <class T>
asio::awaitable<void> keep_result(asio::awaitable<T> task, std::optional<T>& result) {
  result.emplace(co_await std::move(task));
}

}  // namespace detail

// Any thread outside a coroutine. Runs the task on a private io_context until it and everything
// it started there have ended, and returns its result; an exception from it is rethrown here.
// Timers, the worker and the pool work as usual; the UI executor does not run meanwhile, so the
// task must not wait on UI work. Bound the wait with with_timeout().
template <class T>
T block_on(asio::awaitable<T> task) {
  asio::io_context context;
  std::exception_ptr failure;
  auto keep_failure = [&failure](std::exception_ptr error) { failure = error; };
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(context, std::move(task), keep_failure);
    context.run();
    if (failure) {
      std::rethrow_exception(failure);
    }
  } else {
    std::optional<T> result;
    asio::co_spawn(context, detail::keep_result(std::move(task), result), keep_failure);
    context.run();
    if (failure) {
      std::rethrow_exception(failure);
    }
    return std::move(*result);
  }
}

}  // namespace tallisk::async
