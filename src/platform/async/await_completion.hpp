// Suspends a coroutine on an operation that finishes elsewhere and resumes it on its own
// executor; when the awaiting task is cancelled, the operation hears of it through its hook.
#pragma once

#include "platform/async/completion.hpp"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/error.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace tallisk::async {
namespace detail {

// Holds the suspended task until the first of result, abandonment or cancellation decides how
// the await ends, then resumes it exactly once on the task's executor. Cancellation and
// resumption both happen on that executor's thread, so a result already on its way when the
// task is cancelled is turned into a cancellation there: nothing after the await runs.
template <class T, class Handler>
class HandlerSink final : public CompletionSink<T>,
                          public std::enable_shared_from_this<HandlerSink<T, Handler>> {
  using WorkExecutor = std::decay_t<typename asio::prefer_result<
      asio::associated_executor_t<Handler>, asio::execution::outstanding_work_t::tracked_t>::type>;

 public:
  explicit HandlerSink(Handler handler)
      // Tracked work keeps an io_context (as in block_on) running until the task resumes.
      : work_(asio::prefer(asio::get_associated_executor(handler),
                           asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {}

  // Awaiting thread, once the operation has started.
  void keep_cancel_hook(CancelHook hook) {
    std::lock_guard lock(mutex_);
    if (stage_ == Stage::waiting) {
      cancel_hook_ = std::move(hook);
    }
  }

  void complete(T result) override {
    CancelHook unneeded;
    {
      std::lock_guard lock(mutex_);
      if (stage_ != Stage::waiting) {
        return;
      }
      result_.emplace(std::move(result));
      stage_ = Stage::resuming;
      unneeded = std::move(cancel_hook_);
    }
    post_resume();
  }

  void abandon() override { end_early(false); }

  // Awaiting thread, from the task's cancellation slot.
  void cancel() { end_early(true); }

 private:
  enum class Stage { waiting, resuming, resumed };

  void end_early(bool cancelled) {
    CancelHook hook;
    {
      std::lock_guard lock(mutex_);
      if (stage_ == Stage::resuming) {
        cancelled_ = cancelled_ || cancelled;
        return;
      }
      if (stage_ == Stage::resumed) {
        return;
      }
      stage_ = Stage::resuming;
      cancelled_ = cancelled;
      hook = std::move(cancel_hook_);
    }
    post_resume();
    if (cancelled && hook) {
      hook();
    }
  }

  void post_resume() {
    // A copy: resume() may release work_ on the task's thread before post() has returned.
    WorkExecutor executor = work_.value();
    asio::post(executor, [self = this->shared_from_this()] { self->resume(); });
  }

  void resume() {
    std::optional<T> result;
    {
      std::lock_guard lock(mutex_);
      stage_ = Stage::resumed;
      if (!cancelled_) {
        result = std::move(result_);
      }
      result_.reset();
    }
    std::optional<WorkExecutor> work = std::exchange(work_, std::nullopt);
    Handler handler = std::move(handler_.value());
    handler_.reset();
    if (result) {
      std::move(handler)(std::error_code(), std::move(result));
    } else {
      std::move(handler)(std::error_code(asio::error::operation_aborted), std::optional<T>());
    }
  }

  std::mutex mutex_;
  Stage stage_ = Stage::waiting;
  bool cancelled_ = false;
  std::optional<T> result_;
  CancelHook cancel_hook_;
  std::optional<WorkExecutor> work_;
  std::optional<Handler> handler_;
};

// Lives in the task's cancellation slot; weak so that it never keeps a finished await alive.
template <class Sink>
struct CancelRelay {
  std::weak_ptr<Sink> sink;

  void operator()(asio::cancellation_type type) const {
    if (type == asio::cancellation_type::none) {
      return;
    }
    if (auto alive = sink.lock()) {
      alive->cancel();
    }
  }
};

template <class T, class Start>
class InitiateCompletion {
 public:
  explicit InitiateCompletion(Start start) : start_(std::move(start)) {}

  template <class Handler>
  void operator()(Handler&& handler) {
    using Sink = HandlerSink<T, std::decay_t<Handler>>;
    asio::cancellation_slot slot = asio::get_associated_cancellation_slot(handler);
    auto sink = std::make_shared<Sink>(std::forward<Handler>(handler));
    if (slot.is_connected()) {
      slot.template emplace<CancelRelay<Sink>>(CancelRelay<Sink>{sink});
    }
    // Consumed here, so whatever it captured is released once the operation is under way.
    Start start = std::move(start_);
    sink->keep_cancel_hook(std::invoke(std::move(start), Completion<T>(sink)));
  }

 private:
  Start start_;
};

}  // namespace detail

// Awaiting thread. Calls start(Completion<T>) right away, on the awaiting thread; start launches
// the operation (typically by posting to worker_context()) and returns the CancelHook that stops
// it, or an empty hook when it cannot be stopped. The result comes back through the completion
// from any thread; the coroutine resumes on its own executor. If the task is cancelled first,
// the hook is called and the task ends at this await with asio::error::operation_aborted.
// Wrap it in a plain function that returns the awaitable (as Receiver::receive does): g++ 12
// miscompiles a capturing lambda written inside a co_await expression.
template <class T, class Start>
requires std::invocable<Start, Completion<T>> &&
    std::convertible_to<std::invoke_result_t<Start, Completion<T>>, CancelHook>
        asio::awaitable<T> await_completion(Start start) {
  std::optional<T> result = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                                          void(std::error_code, std::optional<T>)>(
      detail::InitiateCompletion<T, Start>(std::move(start)), asio::use_awaitable);
  co_return std::move(*result);
}

}  // namespace tallisk::async
