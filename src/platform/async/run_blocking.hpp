// Runs blocking work (file reads and writes) on a small thread pool and hands the result back
// to the awaiting coroutine on its own executor.
#pragma once

#include "platform/async/await_completion.hpp"
#include "platform/result.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace tallisk::async {

// Any thread. Started on first use; at process end queued jobs are dropped and running ones
// are waited for.
asio::thread_pool& blocking_pool();

namespace detail {

template <class F, class R>
class PoolJob {
 public:
  explicit PoolJob(F fn) : fn_(std::move(fn)) {}

  CancelHook operator()(Completion<R> done) && {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    asio::post(blocking_pool(), [fn = std::move(fn_), done = std::move(done), cancelled]() mutable {
      // A job whose task has already ended is not worth starting.
      if (cancelled->load()) {
        return;
      }
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        fn();
        std::move(done)(Done{});
      } else {
        std::move(done)(fn());
      }
    });
    return [cancelled] { cancelled->store(true); };
  }

 private:
  F fn_;
};

}  // namespace detail

// Awaiting thread. Runs fn() on a pool thread, then resumes on the awaiting coroutine's
// executor with its result. fn reports failure in its result (an escaping exception ends the
// program); fn and what it captured are destroyed on the pool thread. Cancelling the task ends
// it at once; a job already running finishes and its result is dropped.
// g++ 12 miscompiles a lambda that captures something with a destructor when it is written
// inside the co_await expression: name it first, then co_await run_blocking(std::move(job)).
template <class F>
requires std::invocable<F&> asio::awaitable<std::invoke_result_t<F&>> run_blocking(F fn) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    co_await await_completion<Done>(detail::PoolJob<F, Done>(std::move(fn)));
  } else {
    co_return co_await await_completion<R>(detail::PoolJob<F, R>(std::move(fn)));
  }
}

}  // namespace tallisk::async
