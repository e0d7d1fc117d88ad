// A page for tests: records every script it is given and lets the test send values over, and
// end, the channel of each run. Provide it as the script host (a window::ScriptHost*).
#pragma once

#include "platform/async/channel.hpp"
#include "platform/window/script_host.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::window::testing {

class FakeScriptHost : public ScriptHost {
 public:
  struct Run {
    std::string script;
    std::optional<async::Sender<nlohmann::json>> page;
    bool released = false;

    // What the run's page code would send with channel.send(value).
    void send(nlohmann::json value) { page->send(std::move(value)); }
    // The page went away: the channel ends once what was sent has been read.
    void end() { page.reset(); }
  };

  void run_script(std::string script) override { fired.push_back(std::move(script)); }

  ScriptRun eval(std::string script) override {
    auto [sender, receiver] = async::make_channel<nlohmann::json>();
    auto run = std::make_shared<Run>();
    run->script = std::move(script);
    run->page.emplace(std::move(sender));
    runs.push_back(run);
    return ScriptRun(std::move(receiver), [run] { run->released = true; });
  }

  std::vector<std::string> fired;
  std::vector<std::shared_ptr<Run>> runs;
};

}  // namespace tallisk::window::testing
