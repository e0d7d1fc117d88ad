// Signals: state cells whose readers re-render (components) or re-run (effects) after each
// write, also when the written value equals the old one.
#pragma once

#include "platform/ui/detail/instance.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tallisk::ui {
namespace detail {

// UI thread only, like everything that renders.
class SignalCore {
 public:
  // The current reader (a rendering component or a running effect) hears of the next write.
  void track();
  void notify_readers();

 private:
  struct Reader {
    std::weak_ptr<Subscriber> who;
    Subscriber* raw;
    std::uint64_t generation;
  };
  std::vector<Reader> readers_;
  std::size_t prune_at_ = 64;
};

}  // namespace detail

// A copyable handle; copies share the cell. Created by use_signal in a component, or directly.
template <class T>
class Signal {
 public:
  explicit Signal(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}

  // Subscribes the rendering component or running effect. Valid until the next write.
  const T& read() const {
    state_->track();
    return state_->value;
  }
  const T& operator()() const { return read(); }
  // Reads without subscribing.
  const T& peek() const { return state_->value; }

  void set(T value) const {
    state_->value = std::move(value);
    state_->notify_readers();
  }
  // change(T&) edits the value in place; readers hear of it as of a set.
  template <class F>
  void update(F&& change) const {
    std::forward<F>(change)(state_->value);
    state_->notify_readers();
  }

  // The same cell: what a component's props compare.
  bool operator==(const Signal& other) const { return state_ == other.state_; }

 private:
  struct State : detail::SignalCore {
    explicit State(T v) : value(std::move(v)) {}
    T value;
  };
  std::shared_ptr<State> state_;
};

// The component's cell at this call position, made with `initial` on the first render.
template <class T>
Signal<T> use_signal(T initial) {
  return detail::use_hook<Signal<T>>("use_signal", [&] { return Signal<T>(std::move(initial)); });
}

}  // namespace tallisk::ui
