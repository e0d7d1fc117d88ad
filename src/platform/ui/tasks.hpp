// Tasks owned by a component: removing the component cancels them at the await where they
// stand. They run on the UI thread with their component current.
#pragma once

#include "platform/async/channel.hpp"
#include "platform/ui/detail/instance.hpp"

#include <asio/awaitable.hpp>

#include <concepts>
#include <optional>
#include <utility>

namespace tallisk::ui {
namespace detail {

// The callable lives in the frame, so a coroutine lambda's captures last as long as it runs.
template <class F>
asio::awaitable<void> run_owned(F f) {
  asio::awaitable<void> task = f();
  co_await std::move(task);
}

template <class F, class M>
asio::awaitable<void> run_owned_with(F f, async::Receiver<M> receiver) {
  asio::awaitable<void> task = f(std::move(receiver));
  co_await std::move(task);
}

struct Started {
  bool started = false;
};

template <class M>
struct CoroutineSender {
  async::Sender<M> sender;
};

}  // namespace detail

// From a render, handler, effect or task of a component: the task belongs to that component.
inline void spawn(asio::awaitable<void> task) { detail::current_instance("spawn").tasks().spawn(std::move(task)); }

// The same for a callable returning the task (a coroutine lambda): it is kept alive with it.
template <class F>
  requires std::invocable<F&>
void spawn(F make_task) {
  spawn(detail::run_owned(std::move(make_task)));
}

// Starts the task once, when the component is first built.
template <class F>
void use_resource(F make_task) {
  auto& hook = detail::use_hook<detail::Started>("use_resource", [] { return detail::Started{}; });
  if (!hook.started) {
    hook.started = true;
    spawn(std::move(make_task));
  }
}

// A long-lived task started once, owned by the component.
template <class F>
  requires std::invocable<F&>
void use_coroutine(F body) {
  auto& hook = detail::use_hook<detail::Started>("use_coroutine", [] { return detail::Started{}; });
  if (!hook.started) {
    hook.started = true;
    spawn(std::move(body));
  }
}

// The handle of a coroutine that receives messages of type M.
template <class M>
class Coroutine {
 public:
  explicit Coroutine(async::Sender<M> sender) : sender_(std::move(sender)) {}
  bool send(M message) const { return sender_.send(std::move(message)); }

 private:
  async::Sender<M> sender_;
};

// As above, with a receiver of the messages sent through the returned handle.
template <class M, class F>
  requires std::invocable<F&, async::Receiver<M>>
Coroutine<M> use_coroutine(F body) {
  auto& hook = detail::use_hook<detail::CoroutineSender<M>>("use_coroutine", [&] {
    async::Channel<M> channel = async::make_channel<M>();
    spawn(detail::run_owned_with(std::move(body), std::move(channel.receiver)));
    return detail::CoroutineSender<M>{std::move(channel.sender)};
  });
  return Coroutine<M>(hook.sender);
}

}  // namespace tallisk::ui
