/*
 * Keeps the received requests in a vector behind a mutex. add wakes every waiter on the condition
 * variable, and the queries return copies, so callers never hold the lock while they look.
 */
#include "tests/standin/request_log.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tallisk::standin {

void RequestLog::add(RecordedRequest request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // Notified after the lock is released, so woken waiters can take it at once.
  arrived_.notify_all();
}

std::vector<RecordedRequest> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> RequestLog::to(const Endpoint& endpoint) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(matching),
               [&](const RecordedRequest& request) { return request.is_to(endpoint); });
  return matching;
}

bool RequestLog::wait_for(std::size_t count,
                          const std::function<bool(const RecordedRequest&)>& matches,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate is rechecked on each wake, spurious ones included, and its final value is
  // returned: true once the count is reached, false when limit passes first.
  return arrived_.wait_for(lock, limit, [&] { return count_locked(matches) >= count; });
}

std::size_t RequestLog::count_locked(
    const std::function<bool(const RecordedRequest&)>& matches) const {
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), matches));
}

}  // namespace tallisk::standin
