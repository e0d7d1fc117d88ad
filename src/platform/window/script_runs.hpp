// The program's side of the script runs' channels: which run id feeds which ScriptRun. The page
// posts {"run": id, "value": v} as JSON text; a released run, or one from before a reload, is
// simply no longer in the table, so what it sends is dropped.
#pragma once

#include "platform/window/script_host.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tallisk::window {

class ScriptRuns {
 public:
  struct Opened {
    std::uint64_t id;
    ScriptRun run;
  };

  ScriptRuns();
  // Ends every open run's channel.
  ~ScriptRuns();
  ScriptRuns(const ScriptRuns&) = delete;
  ScriptRuns& operator=(const ScriptRuns&) = delete;

  // UI thread. A fresh run id with its channel; ids are never reused.
  Opened open();
  // UI thread. Hands the message's value to its run; false when it was dropped (malformed, no
  // such run, or the run was released or ended).
  bool deliver(std::string_view message);
  // UI thread. Ends every channel: the page that held the runs' functions is gone.
  void end_all();
  // UI thread.
  std::size_t open_count() const;

  // The script as a run: inside it the constant `channel` sends to run `id` through the page
  // function `channel_factory`, and what the script declares stays the run's own.
  static std::string wrap(std::uint64_t id, std::string_view script,
                          std::string_view channel_factory = "__tallisk_channel");

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tallisk::window
