// The handle an operation running elsewhere (the worker thread, the pool, libcurl) uses to hand
// its result back to the task awaiting it; see await_completion.hpp for the awaiting side.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tallisk::async {

// Stops an operation early because its awaiting task was cancelled. The runtime calls it at
// most once, on the awaiting task's thread, and never after the task has seen the result; it
// may be destroyed on any thread. It must cope with the operation having just finished.
using CancelHook = std::function<void()>;

namespace detail {

template <class T>
class CompletionSink {
 public:
  virtual ~CompletionSink() = default;
  // Any thread. The first of these to be called decides how the await ends.
  virtual void complete(T result) = 0;
  virtual void abandon() = 0;
};

}  // namespace detail

// Move-only, called at most once, from any thread: std::move(done)(result). The awaiting task
// resumes on its own executor. Calling after the task was cancelled drops the result. Dropping
// the handle without calling it ends the awaiting task as if cancelled, so an operation torn
// down with its thread (say at process end) cannot leave a task suspended for ever.
template <class T>
class Completion {
 public:
  explicit Completion(std::shared_ptr<detail::CompletionSink<T>> sink) : sink_(std::move(sink)) {}
  Completion(Completion&&) noexcept = default;
  Completion& operator=(Completion&& other) noexcept {
    if (this != &other) {
      abandon();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  ~Completion() { abandon(); }

  void operator()(T result) && {
    if (auto sink = std::exchange(sink_, nullptr)) {
      sink->complete(std::move(result));
    }
  }

 private:
  void abandon() {
    if (auto sink = std::exchange(sink_, nullptr)) {
      sink->abandon();
    }
  }

  std::shared_ptr<detail::CompletionSink<T>> sink_;
};

}  // namespace tallisk::async
