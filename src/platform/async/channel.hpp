// Unbounded channels: any thread sends without blocking, one UI coroutine receives. The channel
// ends when one side is gone: no senders left means the receiver drains and then sees the end;
// no receiver means sends are dropped.
#pragma once

#include "platform/async/await_completion.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tallisk::async {

namespace detail {

template <class T>
class ChannelState {
 public:
  using Receipt = Completion<std::optional<T>>;

  bool send(T value) {
    std::lock_guard lock(mutex_);
    if (!receiver_alive_) {
      return false;
    }
    if (waiter_) {
      Receipt waiter = std::move(waiter_->receipt);
      waiter_.reset();
      std::move(waiter)(std::optional<T>(std::move(value)));
    } else {
      items_.push_back(std::move(value));
    }
    return true;
  }

  // Receiving thread, during the await.
  CancelHook wait(Receipt receipt, std::weak_ptr<ChannelState> self) {
    std::lock_guard lock(mutex_);
    if (!items_.empty()) {
      std::optional<T> item(std::move(items_.front()));
      items_.pop_front();
      std::move(receipt)(std::move(item));
      return {};
    }
    if (senders_ == 0) {
      std::move(receipt)(std::nullopt);
      return {};
    }
    const std::uint64_t id = next_wait_++;
    waiter_.emplace(Waiter{id, std::move(receipt)});
    return [self = std::move(self), id] {
      if (auto state = self.lock()) {
        state->forget_waiter(id);
      }
    };
  }

  // Receiving thread, after a receive: moves what piled up meanwhile to the back of `out`.
  void take_queued(std::vector<T>& out) {
    std::lock_guard lock(mutex_);
    for (T& item : items_) out.push_back(std::move(item));
    items_.clear();
  }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }

  void drop_sender() {
    std::lock_guard lock(mutex_);
    if (--senders_ == 0 && waiter_) {
      Receipt waiter = std::move(waiter_->receipt);
      waiter_.reset();
      std::move(waiter)(std::nullopt);
    }
  }

  void drop_receiver() {
    std::deque<T> dropped;
    std::optional<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      receiver_alive_ = false;
      dropped.swap(items_);
      waiter.swap(waiter_);
    }
  }

 private:
  struct Waiter {
    std::uint64_t id;
    Receipt receipt;
  };

  // Receiving thread, from the cancel hook of a receive that is ending.
  void forget_waiter(std::uint64_t id) {
    std::optional<Waiter> forgotten;
    std::lock_guard lock(mutex_);
    if (waiter_ && waiter_->id == id) {
      forgotten.swap(waiter_);
    }
  }

  std::mutex mutex_;
  std::deque<T> items_;
  std::optional<Waiter> waiter_;
  std::uint64_t next_wait_ = 0;
  std::size_t senders_ = 1;
  bool receiver_alive_ = true;
};

}  // namespace detail

// Copyable; every copy counts as a sender, a moved-from one does not and must not send.
// Any thread.
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      state_->add_sender();
    }
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_) {
      state_->drop_sender();
    }
  }

  // Never blocks. Returns false, dropping the value, once the receiver is gone.
  bool send(T value) const { return state_->send(std::move(value)); }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Move-only. Receive on one coroutine at a time, on the thread of that coroutine's executor.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~Receiver() {
    if (state_) {
      state_->drop_receiver();
    }
  }

  // The next item in sending order; empty once every sender is gone and the items are drained.
  // Cancellable: an item already handed to a receive that is then cancelled is dropped with it.
  asio::awaitable<std::optional<T>> receive() {
    return await_completion<std::optional<T>>(
        [state = state_](Completion<std::optional<T>> receipt) {
          return state->wait(std::move(receipt), state);
        });
  }

  // The next item and every one sent before this receive resumed, in sending order, for one
  // wakeup of the receiving thread however fast they come; empty at the end. Cancellable.
  asio::awaitable<std::vector<T>> receive_piled() {
    std::vector<T> items;
    std::optional<T> first = co_await receive();
    if (first) {
      items.push_back(std::move(*first));
      state_->take_queued(items);
    }
    co_return items;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;
};

// Any thread: auto [sender, receiver] = make_channel<Progress>();
template <class T>
Channel<T> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return Channel<T>{Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tallisk::async
