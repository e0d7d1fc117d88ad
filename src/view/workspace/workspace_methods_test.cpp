#include "view/workspace/workspace_methods.hpp"

#include "bridge/dispatcher.hpp"
#include "bridge/listener.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "tests/standin/standin.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::workspace {
namespace {

using namespace ui;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Builds a row with only its sid set; every other field keeps its default, so a test sets just the
// flags it needs.
ProjectEntries row(std::string sid) {
  ProjectEntries entry;
  entry.sid = std::move(sid);
  return entry;
}

// The cells the workspace page would provide, held by the test so it can read and preset them.
struct Cells {
  Signal<SigRefSaved> ref_saved;
  // Starts true so that leaving the project can be seen to clear it to false.
  Signal<SigClassPicked> class_picked{SigClassPicked{true}};
  EntriesCell entries;
  Signal<SigTimer> timer;
  Signal<SigElapsed> elapsed;
  ProjectFileCell project_file;
};
// Read by Workspace() while it renders, so it must point at a live Cells whenever a page is built;
// SetUp sets it and TearDown clears it.
Cells* cells = nullptr;
// The send button reads this at click time, not when the page is built, so send() can change it
// before each click.
std::string message;

// The workspace as far as its methods need it, and a button that hands `message` to the
// dispatcher as the page's listener would.
Element Workspace() {
  // These are the very signals the fixture holds, so whatever the methods set shows up in the test
  // through peek().
  provide_context(cells->ref_saved);
  provide_context(cells->class_picked);
  provide_context(cells->entries);
  provide_context(cells->timer);
  provide_context(cells->elapsed);
  provide_context(WorkspacePage{Owner::current()});
  // Leaving the project uses the page's owner and the ref_saved cell given here under `quit`.
  provide_context(
      workspace_methods({.ref_saved = cells->ref_saved,
                         .class_picked = cells->class_picked,
                         .entries = cells->entries,
                         .quit = {.page = Owner::current(), .ref_saved = cells->ref_saved},
                         .project_file = cells->project_file}));
  // The listen button spawns the listener with its script; that script becomes the first run on
  // the fake host, and the confirmed-save test feeds messages back through it.
  return div(button("send").id("send").on_click(
                 [] { bridge::handle_ipc_message(message, Owner::current()); }),
             button("listen").id("listen").on_click(
                 [] { spawn(bridge::prompt_listener(" askProjectNew(); ")); }),
             button("lasting").id("lasting").on_click(
                 [] { show_lasting_notice("warning", "Stays"); }),
             button("close").id("close").on_click(close_notices))
      .attr("data-page", "TabNew");
}

// Any route but TabNew renders a plain placeholder, so navigating away unmounts the workspace and
// the history records the move.
Element Root() {
  return router(
      [](Route route) {
        return route == Route::TabNew ? component(Workspace) : div().attr("data-page", "other");
      },
      Route::TabNew);
}

// Tests compare the store against this to show that nothing was written, or that only is_ref_saved
// changed.
ProjectFile base_project() {
  return ProjectFile{.is_ref_saved = false,
                     .name = "Essay 1",
                     .class_name = "7B",
                     .id = "ASS_1",
                     .created_at = "1700000000",
                     .class_id = "CLS_1",
                     .submissions = {}};
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class WorkspaceMethods : public ::testing::Test {
 protected:
  // The project store is process-wide, so each test replaces it with the base project rather than
  // relying on an earlier test's state.
  void SetUp() override {
    // Must come before the first page() call, since Workspace() dereferences this pointer.
    cells = &cells_;
    fakes.provide(service::Addresses(stand_in.origin(), stand_in.origin() + "/api"));
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide<bridge::IpcHandler>(bridge::dispatch_message);
    stand_in.set_marking(standin::MarkingScenario::done_at_poll(1));
    store::APP_PROJECT.replace(base_project());
  }
  void TearDown() override { cells = nullptr; }

  // Once this has run, the config store exists for the rest of the process; that is why the first
  // test skips itself.
  void settings(std::string project_folder) {
    AppConfig config;
    config.project_folder = std::move(project_folder);
    config.api_key = "KEY-WS";
    store::APP_CONFIG.replace(config);
  }

  // Clears the log first, so log.out() then holds only the lines of this one message; flush
  // applies the updates the handler queued.
  void send(std::string text) {
    message = std::move(text);
    log.clear();
    page().click("#send");
    page().flush();
  }

  // Builds the page on first use, so a test can preset cells, settings and stores before the first
  // render; resetting page_ forces a fresh page that starts at TabNew.
  ui::testing::TestPage& page() {
    if (!page_) page_.emplace(fakes.around(Root));
    return *page_;
  }

  // value() throws when the store holds no project; SetUp always fills it.
  ProjectFile project() { return store::APP_PROJECT.copy().value(); }

  // Counts the scripts run on the host that contain `call` as a substring.
  std::size_t runs_with(std::string_view call) const {
    return static_cast<std::size_t>(std::count_if(
        host.runs.begin(), host.runs.end(),
        [&](const auto& run) { return run->script.find(call) != std::string::npos; }));
  }

  ui::testing::Provided fakes;
  standin::StandinService stand_in;
  window::testing::FakeScriptHost host;
  Cells cells_;
  log::LogCapture log;
  ::tallisk::fs::testing::TempFolder temp{"workspace_methods_test-"};
  // Declared after temp, so temp is already built when this reference is bound to its path.
  const fs::path& folder = temp.path();
  std::optional<ui::testing::TestPage> page_;
};

// Runs before any test creates the settings: the process-wide cell cannot be removed again.
TEST_F(WorkspaceMethods, TheReferenceSaveStopsBeforeItsWritesWithoutSettings) {
  // If an earlier test in this process wrote settings, the case without settings can no longer be
  // set up.
  if (store::APP_CONFIG.exists())
    GTEST_SKIP() << "the settings were created earlier in this process";
  send(R"({"method_name":"do_save_project","payload":{}})");
  // EndsWith skips the opening Incoming line; the tail shows the save stopping right after
  // call_save_project, with no "Modify values" line.
  EXPECT_THAT(log.out(),
              ::testing::EndsWith("} }do_save_project called\ncall_save_project called\n"));
  EXPECT_EQ(log.err(), "");
  EXPECT_FALSE(cells_.ref_saved.peek().value);
  EXPECT_EQ(project(), base_project());
}

TEST_F(WorkspaceMethods, TheReferenceSaveWritesThePlainProjectAndShowsTheReference) {
  settings(folder.string());
  send(R"({"method_name":"do_save_project","payload":{}})");
  EXPECT_EQ(
      log.out(),
      "Incoming Incoming { method_name: \"do_save_project\", payload: Object {} }"
      "do_save_project called\ncall_save_project called\nModify values \"" +
          folder.string() +
          "\"\nBefore Extract\nExtracting Project ProjectFile { is_ref_saved: true, name: \"Essay "
          "1\", "
          "class_name: \"7B\", id: \"ASS_1\", created_at: \"1700000000\", class_id: \"CLS_1\", "
          "submissions: [] }\nProject Saved\n");
  EXPECT_EQ(log.err(), "");
  ProjectFile expected = base_project();
  expected.is_ref_saved = true;
  EXPECT_EQ(project(), expected);
  // The file is named after the project, "Essay 1" becoming "Essay 1.bvp", and holds the JSON of
  // the project already flagged as saved.
  EXPECT_EQ(read_file(folder / "Essay 1.bvp"), *json::to_json(expected))
      << "plain JSON, not sealed";
  EXPECT_TRUE(cells_.ref_saved.peek().value);
  EXPECT_EQ(cells_.project_file.peek().path, (folder / "Essay 1.bvp").string())
      << "the project's file from now on";
}

TEST_F(WorkspaceMethods, AQuotedFolderEscapesBackslashesAndQuotes) {
  // The folder ends in a\b"c, and the log must show it quoted as a\\b\"c.
  settings(folder.string() + "/a\\b\"c");
  send(R"({"method_name":"do_save_project","payload":{}})");
  EXPECT_THAT(log.out(), HasSubstr("Modify values \"" + folder.string() + "/a\\\\b\\\"c\"\n"));
}

TEST_F(WorkspaceMethods, ConfirmedReferenceSavesThenOksOnTheListenersLines) {
  settings(folder.string());
  page().click("#listen");
  // The listener's script counts as one run on the host; messages can only be sent back through it
  // once it exists.
  ASSERT_TRUE(async::testing::run_until([&] { return host.runs.size() == 1; }));
  log.clear();
  // Both messages go through the listener's run, so each one is logged between its "Received:" and
  // "After Received" lines.
  host.runs[0]->send(R"({"method_name":"do_save_project","payload":{}})");
  host.runs[0]->send(R"({"method_name":"do_save_project_ok","payload":{}})");
  ASSERT_TRUE(async::testing::run_until(
      [&] { return log.out().find("SAVE PROJECT > OK") != std::string::npos; }));
  page().flush();
  EXPECT_EQ(log.out(),
            "Received: {\"method_name\":\"do_save_project\",\"payload\":{}}\n"
            "Incoming Incoming { method_name: \"do_save_project\", payload: Object {} "
            "}do_save_project called\n"
            "call_save_project called\n"
            "Modify values \"" +
                folder.string() +
                "\"\n"
                "Before Extract\n"
                "Extracting Project ProjectFile { is_ref_saved: true, name: \"Essay 1\", "
                "class_name: \"7B\", id: "
                "\"ASS_1\", created_at: \"1700000000\", class_id: \"CLS_1\", submissions: [] }\n"
                "Project Saved\n"
                "After Received\n"
                "Received: {\"method_name\":\"do_save_project_ok\",\"payload\":{}}\n"
                "Incoming Incoming { method_name: \"do_save_project_ok\", payload: Object {} }SAVE "
                "PROJECT > OK\n"
                "After Received\n");
  EXPECT_EQ(log.err(), "");
  EXPECT_TRUE(cells_.ref_saved.peek().value);
  // The save's notice went to the page as a run of its own, after the listener's.
  ASSERT_EQ(host.runs.size(), 2u);
  EXPECT_THAT(host.runs[1]->script, HasSubstr("saved successfully"));
}

// Leaving clears the reference flags and shows the menu; a notice that stays until it is closed
// and is still open closes with it, and only then.
TEST_F(WorkspaceMethods, LeavingClearsTheReferenceAndClosesALastingNoticeStillOpen) {
  // `clicks` are pressed before leaving; `closes` is how many notify_close scripts must have run
  // in total.
  struct Case {
    const char* name;
    std::vector<const char*> clicks;
    std::size_t closes;
  };
  // In the third case the single close is the close button's own, so leaving adds none for a
  // notice that is already closed.
  const Case cases[] = {
      {"no lasting notice", {}, 0},
      {"a lasting notice open", {"#lasting"}, 1},
      {"a lasting notice closed since", {"#lasting", "#close"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings(folder.string());
    // Each case resets the project flag, the cell, the page and the host's runs, so no case sees
    // what the previous one left.
    store::APP_PROJECT.update([](ProjectFile& p) { p.is_ref_saved = true; });
    cells_.ref_saved.set({true});
    page_.reset();
    host.runs.clear();
    for (const char* button : c.clicks) page().click(button);
    send(R"({"method_name":"do_back_project","payload":{}})");
    EXPECT_EQ(log.err(), "");
    EXPECT_FALSE(project().is_ref_saved);
    EXPECT_FALSE(cells_.class_picked.peek().value);
    EXPECT_FALSE(cells_.ref_saved.peek().value);
    // The page starts at /tab_new, and leaving must push /tab_menu.
    EXPECT_EQ(page().history(), (std::vector<std::string>{"/tab_new", "/tab_menu"}));
    EXPECT_EQ(runs_with(" notify_close(); "), c.closes);
  }
}

TEST_F(WorkspaceMethods, RowMethodsStartTheirTasksOnThePagesRows) {
  settings(folder.string());
  // The middle row is the one deleted; it is marked uploaded, and deleting it sends one
  // remove_submission request.
  ProjectEntries deleted = row("SUB_D");
  deleted.is_uploaded = true;
  cells_.entries.set({row("SUB_M"), deleted, row("SUB_S")});

  send(R"({"method_name":"do_manual","payload":{"sid":"SUB_M"}})");
  // The manual marking is done once the first row's data has been filled in.
  ASSERT_TRUE(async::testing::run_until([&] { return !cells_.entries.peek().at(0).data.empty(); }));
  EXPECT_EQ(stand_in.requests_to(standin::endpoint::mark).size(), 1u);
  send(R"({"method_name":"do_delete_local","payload":["SUB_D"]})");
  ASSERT_TRUE(async::testing::run_until([&] { return cells_.entries.peek().size() == 2; }));
  EXPECT_EQ(stand_in.requests_to(standin::endpoint::remove_submission).size(), 1u);
  send(R"({"method_name":"do_save_name","payload":{"name":"Ann Lee","sid":"SUB_S"}})");
  // After the deletion, SUB_S has moved from index 2 to index 1.
  ASSERT_TRUE(
      async::testing::run_until([&] { return cells_.entries.peek().at(1).name == "Ann Lee"; }));
  EXPECT_EQ(log.err(), "");

  const Entries rows = cells_.entries.peek();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].sid, "SUB_M");
  EXPECT_EQ(rows[1].sid, "SUB_S");
  EXPECT_THAT(stand_in.requests_to(standin::endpoint::save_name).at(0).body, HasSubstr("SUB_S"));
}

// A sid reaches the methods from the page; one that names no row of the table must not reach
// the service (a manual marking is paid for), whatever it holds.
TEST_F(WorkspaceMethods, RowMethodsForASidThatNamesNoRowSendNothing) {
  struct Case {
    const char* method;
    const char* payload;
    const char* line;
  };
  // The cases cover a sid shaped like a path and query, one that differs from SUB_M only in case,
  // and delete_local given an object with a quote, a newline and a control character, which the
  // error line shows escaped.
  const Case cases[] = {
      {"do_manual", R"({"sid":"SUB_../../api/x?y=1#z"})",
       "do_manual: no row with sid \"SUB_../../api/x?y=1#z\"\n"},
      {"do_delete_local", R"(["SUB_../../api/x?y=1#z"])",
       "do_delete_local: no row with sid \"SUB_../../api/x?y=1#z\"\n"},
      {"do_save_name", R"({"sid":"SUB_../../api/x?y=1#z","name":"Ann"})",
       "do_save_name: no row with sid \"SUB_../../api/x?y=1#z\"\n"},
      {"do_manual", R"({"sid":"SUB_m"})", "do_manual: no row with sid \"SUB_m\"\n"},
      {"do_delete_local", R"({"sid":"SUB_D\"\n\u0007"})",
       "do_delete_local: no row with sid \"SUB_D\\\"\\n\\u{7}\"\n"},
  };
  settings(folder.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.payload);
    ProjectEntries known = row("SUB_D");
    known.is_uploaded = true;
    const Entries rows{row("SUB_M"), known, row("SUB_S")};
    // The rows are reset on every case, since the follow-up rename changes the third row.
    cells_.entries.set(rows);
    host.runs.clear();
    // save_name requests pile up across cases, so the count is taken as a baseline here.
    const std::size_t names = stand_in.requests_to(standin::endpoint::save_name).size();

    send(std::string(R"({"method_name":")") + c.method + R"(","payload":)" + c.payload + "}");
    EXPECT_EQ(log.err(), c.line);
    // A name saving for a row of the table goes out after it, and is the only request there is.
    send(R"({"method_name":"do_save_name","payload":{"sid":"SUB_S","name":"Bea"}})");
    // Waits for both the new request and the renamed cell before checking that nothing else went
    // out.
    ASSERT_TRUE(async::testing::run_until([&] {
      return stand_in.requests_to(standin::endpoint::save_name).size() > names &&
             cells_.entries.peek().at(2).name == "Bea";
    }));
    EXPECT_EQ(stand_in.requests_to(standin::endpoint::save_name).size(), names + 1);
    EXPECT_THAT(stand_in.requests_to(standin::endpoint::save_name).back().body, HasSubstr("SUB_S"));
    for (const standin::Endpoint* endpoint : {&standin::endpoint::mark, &standin::endpoint::check,
                                              &standin::endpoint::remove_submission}) {
      EXPECT_EQ(stand_in.requests_to(*endpoint).size(), 0u) << endpoint->path;
    }
    EXPECT_EQ(runs_with("bmanual_"), 0u);
    // The table must equal the preset rows with only the third row's name changed.
    Entries renamed = rows;
    renamed[2].name = "Bea";
    EXPECT_EQ(cells_.entries.peek(), renamed);
  }
}

}  // namespace
}  // namespace tallisk::workspace
