/*
 * Holds each thread's current component and reader, dirty reporting to the host, each instance's
 * lazily made task scope, and context lookup up the chain of parent instances. It also has the
 * fatal checks that hooks run inside a render and in the same order every time.
 */
#include "platform/ui/detail/instance.hpp"

#include "platform/ui/detail/component_executor.hpp"
#include "platform/ui/detail/fatal.hpp"

#include <fmt/format.h>

namespace tallisk::ui::detail {

Current& current() {
  thread_local Current value;
  return value;
}

void Instance::notify() {
  // Once unmounted, or without a host, notifications are dropped.
  if (mounted && host != nullptr) {
    host->instance_dirty(*this);
  }
}

async::Scope& Instance::tasks() {
  if (!scope) {
    // The executor holds only a weak pointer, so pending tasks do not keep the instance alive.
    std::weak_ptr<Instance> owner = std::static_pointer_cast<Instance>(self.lock());
    scope =
        std::make_unique<async::Scope>(ComponentExecutor(async::ui_executor(), std::move(owner)));
  }
  return *scope;
}

const std::shared_ptr<void>* Instance::find_context(std::type_index type) const {
  // Checks this instance first, then its parents, so the nearest provider wins. Within one
  // instance the first matching entry wins.
  for (const Instance* at = this; at != nullptr; at = at->parent) {
    for (const auto& [provided, value] : at->contexts) {
      if (provided == type) {
        return &value;
      }
    }
  }
  return nullptr;
}

Instance& rendering_instance(const char* what) {
  Current& now = current();
  // Handlers, effects and tasks set a component but leave rendering false, so they fail this
  // check.
  if (now.component == nullptr || !now.rendering) {
    fatal(fmt::format("ui: {} called outside the render of a component", what));
  }
  return *now.component;
}

Instance& current_instance(const char* what) {
  Current& now = current();
  if (now.component == nullptr) {
    fatal(fmt::format("ui: {} called outside a component (its render, handlers, effects or tasks)",
                      what));
  }
  return *now.component;
}

void hook_order_changed(const char* what) {
  fatal(fmt::format("ui: {} called in another order than at the component's first render", what));
}

}  // namespace tallisk::ui::detail
