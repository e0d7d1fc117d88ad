// The requests the stand-in service has received, in order of arrival, shared between the
// server's threads and the test.
#pragma once

#include "tests/standin/endpoint.hpp"
#include "tests/standin/recorded_request.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace tallisk::standin {

class RequestLog {
 public:
  void add(RecordedRequest request);

  std::vector<RecordedRequest> all() const;
  std::vector<RecordedRequest> to(const Endpoint& endpoint) const;

  // Waits until `count` requests that `matches` accepts have arrived, or `limit` has passed;
  // tells whether they arrived.
  bool wait_for(std::size_t count, const std::function<bool(const RecordedRequest&)>& matches,
                std::chrono::milliseconds limit) const;

 private:
  std::size_t count_locked(const std::function<bool(const RecordedRequest&)>& matches) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tallisk::standin
