// Contexts: a value a component provides to everything below it, looked up by its type.
#pragma once

#include "platform/ui/detail/fatal.hpp"
#include "platform/ui/detail/instance.hpp"

#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace tallisk::ui {
namespace detail {
[[noreturn]] void missing_context(const std::type_info& type);
}

// Provides the value on the first render (later renders keep the first value) and returns it.
template <class T>
T& provide_context(T value) {
  auto& stored = detail::use_hook<std::shared_ptr<T>>("provide_context", [&] {
    auto shared = std::make_shared<T>(std::move(value));
    detail::rendering_instance("provide_context")
        .contexts.emplace_back(std::type_index(typeid(T)), shared);
    return shared;
  });
  return *stored;
}

// The nearest value of type T provided by the current component or an ancestor; nothing when
// none is, or when no component is current. Works while rendering and in the component's
// handlers, effects and tasks.
template <class T>
std::optional<T> try_use_context() {
  const detail::Instance* instance = detail::current().component;
  if (instance == nullptr) {
    return std::nullopt;
  }
  const std::shared_ptr<void>* found = instance->find_context(std::type_index(typeid(T)));
  if (found == nullptr) {
    return std::nullopt;
  }
  return *static_cast<const T*>(found->get());
}

// As try_use_context; a missing context is a fatal stop naming the type.
template <class T>
T use_context() {
  std::optional<T> found = try_use_context<T>();
  if (!found) {
    detail::missing_context(typeid(T));
  }
  return std::move(*found);
}

// A component held for later: what it and its ancestors provide can be looked up, and code run
// as if it were current, after the code that took it has moved on (a listener hands it to the
// handler of every message its page sends). Empty once the component is removed.
class Owner {
 public:
  Owner() = default;
  // The component current now (render, handler, effect or task); empty outside one.
  static Owner current() {
    detail::Instance* instance = detail::current().component;
    if (instance == nullptr) return {};
    return Owner(std::static_pointer_cast<detail::Instance>(instance->self.lock()));
  }

  // The nearest value of type T it or an ancestor provides; nothing once it is removed.
  template <class T>
  std::optional<T> find() const {
    return within([] { return try_use_context<T>(); });
  }

  // Runs f with the component current (with nothing current once it is removed).
  template <class F>
  decltype(auto) within(F&& f) const {
    const std::shared_ptr<detail::Instance> alive = instance_.lock();
    detail::CurrentGuard guard(alive && alive->mounted ? alive.get() : nullptr, nullptr, false);
    return std::forward<F>(f)();
  }

 private:
  explicit Owner(const std::shared_ptr<detail::Instance>& instance) : instance_(instance) {}
  std::weak_ptr<detail::Instance> instance_;
};

}  // namespace tallisk::ui
