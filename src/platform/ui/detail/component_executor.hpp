// The executor of a component's tasks: the UI executor, with the component made current around
// every piece of work, so a task can look up context wherever it resumes.
#pragma once

#include "platform/async/ui_executor.hpp"
#include "platform/ui/detail/instance.hpp"

#include <memory>
#include <utility>

namespace tallisk::ui::detail {

class ComponentExecutor {
 public:
  ComponentExecutor(async::UiExecutor inner, std::weak_ptr<Instance> owner)
      : inner_(inner), owner_(std::move(owner)) {}

  asio::execution_context& query(asio::execution::context_t) const noexcept {
    return inner_.query(asio::execution::context);
  }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.never;
  }
  ComponentExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

  template <class F>
  void execute(F&& f) const {
    inner_.execute([owner = owner_, f = std::forward<F>(f)]() mutable {
      // A removed component's task only unwinds; it finds nothing current.
      std::shared_ptr<Instance> alive = owner.lock();
      CurrentGuard guard(alive && alive->mounted ? alive.get() : nullptr, nullptr, false);
      f();
    });
  }

  friend bool operator==(const ComponentExecutor& a, const ComponentExecutor& b) noexcept {
    return a.inner_ == b.inner_ && !a.owner_.owner_before(b.owner_) &&
           !b.owner_.owner_before(a.owner_);
  }
  friend bool operator!=(const ComponentExecutor& a, const ComponentExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  async::UiExecutor inner_;
  std::weak_ptr<Instance> owner_;
};

}  // namespace tallisk::ui::detail
