#include "platform/async/run_blocking.hpp"

#include <algorithm>
#include <thread>

namespace tallisk::async {

asio::thread_pool& blocking_pool() {
  // File work waits on the disk rather than the processor: a few threads are plenty.
  static asio::thread_pool pool(std::clamp(std::thread::hardware_concurrency(), 2U, 4U));
  return pool;
}

}  // namespace tallisk::async
