// A value or an error: what fallible operations return across module boundaries.
#pragma once

#include <utility>
#include <variant>

namespace tallisk {

// The error half of a Result; a Result is built from it through the converting constructor below.
template <class E>
struct Failure {
  E error;
};

// E is decayed, so fail("text") carries a const char*, which the Result constructor then turns
// into its own E.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // Not explicit, so a function returning Result can return a plain T or a fail(...) directly.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // std::get throws std::bad_variant_access when an error is held, so check has_value first;
  // error() throws the same way when a value is held.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // Called on an rvalue Result, this moves the value out and leaves a moved-from T inside.
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  // Index 0 is the value and index 1 the error; has_value only reads the index.
  std::variant<T, E> state_;
};

// For operations that yield nothing but may fail.
struct Done {};

}  // namespace tallisk
