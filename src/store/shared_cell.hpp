// A process-wide value behind a reader-writer lock, absent until created. Locks are held only
// for the copy or the change itself, never across a call that may take them again.
#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace tallisk::store {

template <class T>
class SharedCell {
 public:
  bool exists() const {
    std::shared_lock lock(mutex_);
    return value_.has_value();
  }

  // Creates the value when it does not exist yet; false when it does.
  bool create(T value) {
    std::unique_lock lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }

  // Creates the value, or replaces the whole of it.
  void replace(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

  std::optional<T> copy() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

  // Runs change(value) under the write lock; false when the value does not exist.
  template <class F>
  bool update(F&& change) {
    std::unique_lock lock(mutex_);
    if (!value_) return false;
    std::forward<F>(change)(*value_);
    return true;
  }

  // Runs look(value) under the read lock; false when the value does not exist.
  template <class F>
  bool read(F&& look) const {
    std::shared_lock lock(mutex_);
    if (!value_) return false;
    std::forward<F>(look)(std::as_const(*value_));
    return true;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<T> value_;
};

}  // namespace tallisk::store
