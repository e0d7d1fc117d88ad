// A stand-in for an operation that lives on the worker thread, such as an HTTP transfer: the
// test decides when and where it finishes, and sees whether the runtime cancelled it.
#pragma once

#include "platform/async/await_completion.hpp"
#include "platform/async/worker.hpp"

#include <asio/post.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tallisk::async::testing {

// A copyable handle; copies share one operation. Any thread unless noted.
template <class T>
class FakeOperation {
 public:
  FakeOperation() = default;

  // Awaiting thread. Hands the completion to the worker thread, as a real transfer would.
  asio::awaitable<T> wait() const {
    return await_completion<T>([state = state_](Completion<T> done) -> CancelHook {
      asio::post(worker_context(), [state, done = std::move(done)]() mutable {
        std::unique_lock lock(state->mutex);
        if (std::optional<T> result = std::exchange(state->early_result, std::nullopt)) {
          lock.unlock();
          std::move(done)(std::move(*result));
          return;
        }
        state->done.emplace(std::move(done));
      });
      // Like removing a transfer: on the worker thread, dropping the completion.
      return [state] {
        asio::post(worker_context(), [state] {
          std::optional<Completion<T>> removed;
          std::lock_guard lock(state->mutex);
          state->cancelled = true;
          removed.swap(state->done);
        });
      };
    });
  }

  // The worker thread holds the completion.
  bool started() const {
    std::lock_guard lock(state_->mutex);
    return state_->done.has_value();
  }

  bool cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
  }

  // The worker thread delivers the result, as soon as the operation has reached it.
  void finish_on_worker(T result) const {
    asio::post(worker_context(), [state = state_, result = std::move(result)]() mutable {
      std::unique_lock lock(state->mutex);
      if (!state->done) {
        state->early_result.emplace(std::move(result));
        return;
      }
      lock.unlock();
      FakeOperation{state}.finish(std::move(result));
    });
  }

  // Delivers the result from the calling thread, if the operation is still running.
  void finish(T result) const {
    std::optional<Completion<T>> done;
    {
      std::lock_guard lock(state_->mutex);
      done.swap(state_->done);
    }
    if (done) {
      std::move (*done)(std::move(result));
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::optional<Completion<T>> done;
    std::optional<T> early_result;
    bool cancelled = false;
  };

  explicit FakeOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tallisk::async::testing
