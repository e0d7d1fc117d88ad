#include "platform/window/script_runs.hpp"

#include <fmt/format.h>

#include <map>
#include <utility>

namespace tallisk::window {

struct ScriptRuns::State {
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, async::Sender<nlohmann::json>> open;
};

ScriptRuns::ScriptRuns() : state_(std::make_shared<State>()) {}

ScriptRuns::~ScriptRuns() = default;

ScriptRuns::Opened ScriptRuns::open() {
  const std::uint64_t id = state_->next_id++;
  auto [sender, receiver] = async::make_channel<nlohmann::json>();
  state_->open.emplace(id, std::move(sender));
  // Weak: a ScriptRun may outlive the window that made it.
  std::weak_ptr<State> weak = state_;
  auto release = [weak, id] {
    if (auto state = weak.lock()) state->open.erase(id);
  };
  return Opened{id, ScriptRun(std::move(receiver), std::move(release))};
}

bool ScriptRuns::deliver(std::string_view message) {
  nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) return false;
  const auto run = parsed.find("run");
  if (run == parsed.end() || !run->is_number_unsigned()) return false;
  const auto found = state_->open.find(run->get<std::uint64_t>());
  if (found == state_->open.end()) return false;
  // JSON.stringify leaves out a member whose value is undefined.
  const auto value = parsed.find("value");
  return found->second.send(value == parsed.end() ? nlohmann::json() : std::move(*value));
}

void ScriptRuns::end_all() {
  // Moved out first: a receiver woken by the end may open a new run at once.
  auto ended = std::exchange(state_->open, {});
}

std::size_t ScriptRuns::open_count() const { return state_->open.size(); }

std::string ScriptRuns::wrap(std::uint64_t id, std::string_view script,
                             std::string_view channel_factory) {
  // The line break keeps a trailing line comment in the script from swallowing the close.
  return fmt::format("(function(){{ const channel = {}({}); {}\n}})();", channel_factory, id,
                     script);
}

}  // namespace tallisk::window
