// Scopes own the coroutines that a view component, a page or the process starts: ending the
// scope stops each of them at the await where it stands.
#pragma once

#include "platform/async/ui_executor.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>

namespace tallisk::async {

namespace detail {
struct ScopeTasks;
}

// Belongs to its executor's thread (the UI thread by default): create, use and destroy it there.
class Scope {
 public:
  explicit Scope(asio::any_io_executor executor = ui_executor());
  // Ends the scope, as cancel() does.
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // Starts the task on the scope's executor, never inline. An ended scope drops it unstarted.
  // A task that fails with an exception other than cancellation has it logged.
  void spawn(asio::awaitable<void> task);

  // Ends the scope: every task gets terminal cancellation and stops at the await where it
  // stands, so only destructors run after that point; a task not yet started never starts.
  // Operations the tasks were awaiting are told through their cancel hooks. Later spawns are
  // dropped.
  void cancel();

  // Tasks whose coroutines still exist, including cancelled ones still unwinding.
  std::size_t task_count() const;

 private:
  std::shared_ptr<detail::ScopeTasks> tasks_;
};

// Any thread. Starts a task that belongs to no scope and runs to its end, on the UI executor
// unless given another executor.
void spawn_detached(asio::awaitable<void> task, asio::any_io_executor executor = ui_executor());

}  // namespace tallisk::async
