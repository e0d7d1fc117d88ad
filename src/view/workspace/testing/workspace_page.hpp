// The workspace page under test, headless: the page with the stand-in service, a page host that
// records its script runs, recorded notices and the steps of choosing a reference.
#pragma once

#include "view/workspace/page.hpp"

#include "bridge/bridge_script.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/listener.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "store/project_file.hpp"
#include "store/testing/recorded_notices.hpp"
#include "tests/standin/fault_scenarios.hpp"
#include "tests/standin/standin.hpp"
#include "view/workspace/timer_display.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace::testing {

using async::testing::run_until;
using standin::StandinService;
using store::testing::Notice;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace endpoint = standin::endpoint;

inline constexpr const char* classes_overlay = "Fetching classes information from your account";

// The loading overlay's message, when it is shown.
inline std::optional<std::string> overlay_text(ui::testing::TestPage& page) {
  ui::testing::FakeNode* image =
      page.dom().find("img[src=" + assets::asset_url(assets::loading_svg) + "]");
  if (image == nullptr) return std::nullopt;
  for (ui::testing::FakeNode* sibling : image->parent->children) {
    if (sibling->tag == "h3") return sibling->text_content();
  }
  return std::nullopt;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string classes_body(const std::string& items) {
  return R"({"code":0,"result":[)" + items + "]}";
}

inline ProjectEntries row(std::string id, std::string sid, std::string path) {
  ProjectEntries entry;
  entry.id = std::move(id);
  entry.sid = std::move(sid);
  entry.is_new = true;
  entry.path = std::move(path);
  return entry;
}

// A project bound to the class and assessment, with the rows.
inline ProjectFile project(bool ref_saved, std::string class_id, std::string assessment_id,
                           std::vector<ProjectEntries> rows) {
  ProjectFile file;
  file.is_ref_saved = ref_saved;
  file.name = "Essay";
  file.class_name = "Year 8";
  file.class_id = std::move(class_id);
  file.id = std::move(assessment_id);
  file.submissions = std::move(rows);
  return file;
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide<bridge::IpcHandler>(bridge::dispatch_message);
    AppConfig settings;
    settings.project_folder = folder.string();
    settings.api_key = "KEY-WS";
    store::APP_CONFIG.replace(settings);
    store::APP_PROJECT.replace(project(false, "CLASS_0", "WORK_0", {}));
  }

  ui::testing::TestPage open() {
    return ui::testing::TestPage(fakes.around([this] {
      ui::provide_context(store::testing::recorded_notices(notices));
      ui::provide_context(credits);
      ui::provide_context(file_open);
      return ui::component(TabNew);
    }));
  }

  void wait_for(ui::testing::TestPage& page, std::string_view line, bool on_err = false) {
    ASSERT_TRUE(run_until([&] {
      return (on_err ? log.err() : log.out()).find(line) != std::string::npos;
    })) << line;
    page.flush();
  }

  // Until the page has its class list.
  void wait_for_classes(ui::testing::TestPage& page) { wait_for(page, "Classes fetched\n"); }

  // An answer held under a name of its own until the test has seen what the page shows meanwhile;
  // the answer's body stays the scripted one.
  std::string hold(const standin::Endpoint& to, standin::ScriptedAnswer answer = {}) {
    answer.held_until = "hold-" + std::to_string(++holds);
    service.set_answer(to, answer);
    return answer.held_until;
  }

  // The overlay shows while the class's assessments are on their way, and goes with them.
  void pick_class(ui::testing::TestPage& page, std::string_view id) {
    const std::size_t before = service.requests_to(endpoint::assessment).size();
    const std::string held = hold(endpoint::assessment, {.body = assessment_body});
    page.change("#f_class", id);
    EXPECT_EQ(overlay_text(page), "Fetching assessments information for the selected class");
    ASSERT_TRUE(
        run_until([&] { return service.requests_to(endpoint::assessment).size() == before + 1; }));
    page.flush();
    EXPECT_EQ(overlay_text(page), "Fetching assessments information for the selected class");
    service.release(held);
    wait_for(page, "Assessment fetched\n");
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return !overlay_text(page);
    }));
  }

  // The class and the assessment chosen, SAVE and its confirmation; until the reference shows.
  void save_reference(ui::testing::TestPage& page, std::string_view class_id,
                      std::string_view assessment_id) {
    pick_class(page, class_id);
    page.change("#f_ass", assessment_id);
    const std::size_t prompt = host.runs.size();
    page.click("button:text(SAVE)");
    confirm(prompt, "do_save_project");
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return page.exists(".badge.bg-primary");
    }));
  }

  // What the page's confirmation would send back on the run's channel.
  void confirm(std::size_t run, std::string_view method) {
    ASSERT_TRUE(run_until([&] { return host.runs.size() > run; }));
    host.runs[run]->send(std::string(R"({"method_name":")") + std::string(method) +
                         R"(","payload":{}})");
  }

  std::vector<std::string> option_texts(ui::testing::TestPage& page, std::string_view select) {
    std::vector<std::string> texts;
    for (auto* option : page.dom().find_all(std::string(select) + " option"))
      texts.push_back(option->text_content());
    return texts;
  }

  ui::testing::Provided fakes;
  StandinService service;
  log::LogCapture log;
  window::testing::FakeScriptHost host;
  ::tallisk::fs::testing::TempFolder temp{"workspace_page_test-"};
  const std::filesystem::path& folder = temp.path();
  ui::Signal<SigCredits> credits{SigCredits{1234567.5f}};
  ui::Signal<SigFileOpen> file_open{SigFileOpen{}};
  std::vector<Notice> notices;
  // The assessments pick_class() has answered; none: the stand-in's usual list.
  std::optional<std::string> assessment_body;
  int holds = 0;
};

}  // namespace tallisk::workspace::testing
