// Suspends a coroutine for a while without blocking its thread.
#pragma once

#include "platform/async/timer_service.hpp"

#include <asio/awaitable.hpp>

namespace tallisk::async {

// Awaiting thread. Times the delay with timer_service() (the worker thread unless a fake clock
// is active) and resumes on the awaiting coroutine's executor. Cancellable.
asio::awaitable<void> sleep_for(Clock::duration delay);

}  // namespace tallisk::async
