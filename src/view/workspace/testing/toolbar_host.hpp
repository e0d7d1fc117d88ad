// The toolbar as the workspace page shows it, for tests: the page's cells provided as context,
// notices recorded, a switch that leaves the page, and the stand-in service with the test clock
// for the batch loops.
#pragma once

#include "model/records.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "store/testing/recorded_notices.hpp"
#include "tests/standin/standin.hpp"
#include "view/workspace/toolbar.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tallisk::workspace::testing {

using store::testing::Notice;

struct ToolbarHost {
  // The program's parts the toolbar reaches (script host, service addresses), as tests fake them.
  ui::testing::Provided fakes;
  EntriesCell entries{Entries{}};
  ui::Signal<SigRefSaved> saved{SigRefSaved{true}};
  ui::Signal<SigTimer> timer{SigTimer{}};
  ui::Signal<SigElapsed> elapsed{SigElapsed{}};
  ui::Signal<bool> shown{true};
  std::vector<Notice> notices;

  ui::testing::TestPage open() {
    return ui::testing::TestPage(fakes.around([this] {
      ui::provide_context(store::testing::recorded_notices(notices));
      ui::provide_context(entries);
      ui::provide_context(saved);
      ui::provide_context(timer);
      ui::provide_context(elapsed);
      return ui::div(ui::when(shown.read(), ui::component(NewToolbar))).id("page");
    }));
  }
};

inline ProjectEntries row(const std::string& id, const std::filesystem::path& path) {
  ProjectEntries made;
  made.id = id;
  made.sid = "SUB_" + id;
  made.path = path.string();
  return made;
}

// The loops against the stand-in service, their pauses on the test clock.
class LoopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    host.fakes.provide<window::ScriptHost*>(&script_host);
    AppConfig settings;
    settings.api_key = "KEY-LOOPS";
    store::APP_CONFIG.replace(settings);
    ProjectFile project;
    project.id = "ASS_1";
    project.class_id = "CLS_1";
    store::APP_PROJECT.replace(project);
    file = make_file("essay.pdf", 10'000);
  }

  std::filesystem::path make_file(std::string_view name, std::size_t size) const {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }

  // Runs the page, moving the clock on over every pause, until `done` holds; then renders.
  bool drive(ui::testing::TestPage& page, const std::function<bool()>& done) {
    return async::testing::run_until([&] {
      page.flush();
      if (done()) {
        page.flush();
        return true;
      }
      if (clock.pending_timers() > 0) clock.advance(std::chrono::seconds(10));
      return false;
    });
  }
  // Until a loop waits on the clock.
  bool until_paused(ui::testing::TestPage& page) {
    return async::testing::run_until([&] {
      page.flush();
      return clock.pending_timers() > 0;
    });
  }
  bool has_notice(std::string_view text) const {
    return std::any_of(host.notices.begin(), host.notices.end(),
                       [&](const Notice& n) { return n.second == text; });
  }
  std::ptrdiff_t scripts_with(std::string_view call) const {
    return std::count_if(script_host.runs.begin(), script_host.runs.end(), [&](const auto& run) {
      return run->script.find(call) != std::string::npos;
    });
  }

  standin::StandinService service;
  async::testing::FakeClock clock;
  log::LogCapture log;
  window::testing::FakeScriptHost script_host;
  ToolbarHost host;
  ::tallisk::fs::testing::TempFolder temp{"tallisk-loops-"};
  const std::filesystem::path& folder = temp.path();
  std::filesystem::path file;
};

}  // namespace tallisk::workspace::testing
