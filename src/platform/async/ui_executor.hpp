// The UI executor: Asio work posted onto a GLib main context, so coroutines started on it
// always resume on the thread that iterates that context (the UI thread).
#pragma once

#include "platform/glib/handles.hpp"

#include <glib.h>

#include <asio/execution.hpp>
#include <asio/execution_context.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace tallisk::async {

class UiExecutor;

namespace detail {

struct PostedWork {
  virtual ~PostedWork() = default;
  virtual void run() noexcept = 0;
};

template <class F>
class PostedCall final : public PostedWork {
 public:
  explicit PostedCall(F f) : f_(std::move(f)) {}
  void run() noexcept override { f_(); }

 private:
  F f_;
};

// Any thread. Queues the work behind everything already posted to the context.
void post_to_main_context(GMainContext* context, std::unique_ptr<PostedWork> work);

}  // namespace detail

// Asio's view of one GLib main context. Like an io_context it must outlive the work posted
// to it; the default context's instance (ui_executor()) lives for the whole process.
class UiContext : public asio::execution_context {
 public:
  // Any thread. Holds a reference on the context; null means the default main context.
  explicit UiContext(GMainContext* context);
  ~UiContext();
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  UiExecutor get_executor() noexcept;
  GMainContext* main_context() const noexcept { return context_.get(); }

 private:
  glib::GMainContextPtr context_;
};

// Copyable handle; every member is callable from any thread. Work never runs inline: it runs
// when the context's owner next iterates it, in the order it was posted.
class UiExecutor {
 public:
  explicit UiExecutor(UiContext& context) noexcept : context_(&context) {}

  UiContext& query(asio::execution::context_t) const noexcept { return *context_; }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.never;
  }
  UiExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

  template <class F>
  void execute(F&& f) const {
    detail::post_to_main_context(
        context_->main_context(),
        std::make_unique<detail::PostedCall<std::decay_t<F>>>(std::forward<F>(f)));
  }

  // True on the thread that currently owns (iterates) the main context.
  bool running_in_this_thread() const noexcept;

  friend bool operator==(const UiExecutor& a, const UiExecutor& b) noexcept {
    return a.context_ == b.context_;
  }
  friend bool operator!=(const UiExecutor& a, const UiExecutor& b) noexcept { return !(a == b); }

 private:
  UiContext* context_;
};

// Any thread. The executor of the default GLib main context: the program's UI thread.
UiExecutor ui_executor();

}  // namespace tallisk::async
