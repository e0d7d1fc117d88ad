// Tasks owned by a component: removing the component cancels them at the await where they
// stand. They run on the UI thread with their component current.
#pragma once

#include "platform/ui/detail/instance.hpp"

#include <asio/awaitable.hpp>

#include <concepts>
#include <utility>

namespace tallisk::ui {
namespace detail {

// The callable lives in the frame, so a coroutine lambda's captures last as long as it runs.
template <class F>
asio::awaitable<void> run_owned(F f) {
  asio::awaitable<void> task = f();
  co_await std::move(task);
}

struct Started {
  bool started = false;
};

}  // namespace detail

// From a render, handler, effect or task of a component: the task belongs to that component.
inline void spawn(asio::awaitable<void> task) {
  detail::current_instance("spawn").tasks().spawn(std::move(task));
}

// The same for a callable returning the task (a coroutine lambda): it is kept alive with it.
template <class F>
requires std::invocable<F&>
void spawn(F make_task) { spawn(detail::run_owned(std::move(make_task))); }

// A task started once, when the component is first built (a fetch, a poller), and owned by it
// like a spawned one. Later renders do not start it again.
template <class F>
requires std::invocable<F&>
void use_resource(F make_task) {
  auto& hook = detail::use_hook<detail::Started>("use_resource", [] { return detail::Started{}; });
  if (!hook.started) {
    hook.started = true;
    spawn(std::move(make_task));
  }
}

}  // namespace tallisk::ui
