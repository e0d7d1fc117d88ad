// The worker thread: one io_context that runs timers and network completions off the UI thread.
#pragma once

#include <asio/io_context.hpp>

namespace tallisk::async {

// Any thread. The thread starts on the first call and is stopped and joined at process end;
// handlers still queued then are destroyed without running.
asio::io_context& worker_context();

}  // namespace tallisk::async
