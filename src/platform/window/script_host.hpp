// Running script text in the page. A run is fire and forget; its page code answers only over
// the run's own channel: inside the run the constant `channel` has `send(value)`, and every
// value sent reaches this run's handle and no other. UI thread only.
#pragma once

#include "platform/async/channel.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tallisk::window {

// The program's end of one run. Releasing it ends the channel: what the run sends afterwards
// is lost.
class ScriptRun {
 public:
  // A run that had no page to run in: its channel has already ended.
  ScriptRun() = default;
  ScriptRun(async::Receiver<nlohmann::json> values, std::function<void()> release)
      : values_(std::move(values)), release_(std::move(release)) {}
  ScriptRun(ScriptRun&& other) noexcept
      : values_(std::move(other.values_)), release_(std::exchange(other.release_, {})) {}
  ScriptRun& operator=(ScriptRun&& other) noexcept {
    ScriptRun dropped(std::move(*this));
    values_ = std::move(other.values_);
    release_ = std::exchange(other.release_, {});
    return *this;
  }
  ~ScriptRun() {
    if (release_) release_();
  }

  // The next value the run's page code sent; empty once the channel has ended (the page went
  // away or was reloaded).
  asio::awaitable<std::optional<nlohmann::json>> next() {
    if (!values_) co_return std::nullopt;
    co_return co_await values_->receive();
  }

 private:
  std::optional<async::Receiver<nlohmann::json>> values_;
  std::function<void()> release_;
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Runs the script in the page; nothing comes back.
  virtual void run_script(std::string script) = 0;
  // Runs the script in the page with a channel back to the returned handle.
  virtual ScriptRun eval(std::string script) = 0;
};

// UI thread. The host provided as context (a ScriptHost*) to the current component: the root
// view provides the window, a test its fake. Null outside a page: callers then do nothing.
ScriptHost* script_host();

}  // namespace tallisk::window
