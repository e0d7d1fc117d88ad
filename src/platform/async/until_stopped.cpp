#include "platform/async/until_stopped.hpp"

#include "platform/async/await_completion.hpp"

#include <optional>

namespace tallisk::async {
namespace {

struct CompleteOnStop {
  Completion<Done> done;
  void operator()() { std::move(done)(Done{}); }
};

}  // namespace

asio::awaitable<void> stop_requested(std::stop_token stop) {
  // Kept in this frame: once the await has ended, however it ended, the callback is removed
  // here (waiting for it when it runs on another thread at that moment).
  std::optional<std::stop_callback<CompleteOnStop>> on_stop;
  auto start = [&stop, &on_stop](Completion<Done> done) {
    on_stop.emplace(std::move(stop), CompleteOnStop{std::move(done)});
    return CancelHook{};
  };
  co_await await_completion<Done>(std::move(start));
}

}  // namespace tallisk::async
