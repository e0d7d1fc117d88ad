/*
 * Tests the project list: which folder entries are listed and in what order, how the page renders
 * them, the confirmation script a click sends, the snippet's escaping, and the Open, Back and
 * Config buttons. The ProjectList fixture points the settings at a fresh temporary folder and sets
 * the current project to "Before", so any load can be detected. open() builds a page whose router
 * starts at TabEdit, with the file_open signal in context. OpenDialog replaces the file picker
 * with a fake that records each request and returns answer.
 */
#include "view/project_list.hpp"

#include "bridge/bridge_script.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

ProjectFile project_named(std::string name) {
  ProjectFile project;
  project.name = std::move(name);
  return project;
}

class ProjectList : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
    AppConfig settings;
    settings.project_folder = folder.string();
    store::APP_CONFIG.replace(settings);
    // Tests compare against this name to prove that no project was loaded.
    store::APP_PROJECT.replace(project_named("Before"));
  }

  std::string file(const std::string& name,
                   std::optional<std::chrono::seconds> age = std::nullopt) {
    const stdfs::path path = folder / name;
    std::ofstream(path) << "{}";
    // The age sets the modification time back from now; without one, the file keeps the time it
    // was written.
    if (age) stdfs::last_write_time(path, stdfs::file_time_type::clock::now() - *age);
    return path.string();
  }

  std::vector<std::string> names() const {
    std::vector<std::string> shown;
    // The names come out in list_project_files order, that is newest first.
    for (const ProjectFileItem& item : list_project_files(folder.string()))
      shown.push_back(item.display_name);
    return shown;
  }

  // The root view's opened-file cell and a router whose workspace only shows its path.
  ui::testing::TestPage open() {
    // around wraps the root so the provided fakes are in context when the page renders.
    return ui::testing::TestPage(fakes.around([this] {
      ui::provide_context(file_open);
      return ui::router(
          [](Route route) -> ui::Element {
            if (route == Route::TabEdit) return ui::component(TabEdit);
            // Other routes render only a marker, so the tests check the navigation history rather
            // than workspace content.
            return ui::div().attr("data-page", std::string(route_path(route)));
          },
          Route::TabEdit);
    }));
  }

  ui::testing::Provided fakes;
  ::tallisk::fs::testing::TempFolder temp{"project_list_test-"};
  // Declared after temp, so it is initialised from an already constructed folder; reordering these
  // members would break that.
  const stdfs::path& folder = temp.path();
  ui::Signal<SigFileOpen> file_open{SigFileOpen{}};
  log::LogCapture capture;
};

TEST_F(ProjectList, OnlyProjectFilesOfTheFolderItselfAreListedByTheirNameWithoutExtension) {
  // Only "a.BVP", "b.bvp" and "Unit 1.2.bvp" qualify among these: wrong or extra extensions, a
  // bare ".bvp" and an invalid UTF-8 name are all left out.
  for (const char* name :
       {"a.BVP", "b.bvp", "c.bvp.bak", ".bvp", "d.json", "Unit 1.2.bvp", "bad\xff.bvp"})
    file(name);
  // A folder with the extension counts as an entry and is listed as "Old".
  stdfs::create_directories(folder / "Old.bvp");
  stdfs::create_directories(folder / "deeper");
  // Files inside subfolders are never listed, because only the folder itself is read.
  file("deeper/inside.bvp");

  std::vector<std::string> shown = names();
  // The files were written moments apart, so order is not tested here.
  std::ranges::sort(shown);
  EXPECT_THAT(shown, ElementsAre("Old", "Unit 1.2", "a", "b"));
  // A trailing slash on the folder still gives exactly one separator in each path.
  for (const ProjectFileItem& item : list_project_files(folder.string() + "/")) {
    EXPECT_EQ(item.path, folder.string() + "/" + item.display_name +
                             (item.display_name == "a" ? ".BVP" : ".bvp"));
  }
}

TEST_F(ProjectList, NewestFirstEqualTimesInListingOrderUnreadableTimesLast) {
  file("old.bvp", std::chrono::hours(48));
  file("new.bvp", std::chrono::hours(1));
  // A dangling link has no readable time, so it must sort after "old", which is 48 hours old.
  stdfs::create_symlink(folder / "nowhere", folder / "gone.bvp");
  const auto same = stdfs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const char* name : {"same1.bvp", "same2.bvp", "same3.bvp", "same4.bvp"}) {
    file(name);
    stdfs::last_write_time(folder / name, same);
  }
  std::vector<std::string> same_in_listing_order;
  // Ties keep file-system order, which varies between systems, so the expected order is read from
  // the same iterator.
  for (const auto& entry : stdfs::directory_iterator(folder)) {
    const std::string name = entry.path().stem().string();
    if (name.starts_with("same")) same_in_listing_order.push_back(name);
  }

  std::vector<std::string> expected = {"new"};
  expected.insert(expected.end(), same_in_listing_order.begin(), same_in_listing_order.end());
  expected.insert(expected.end(), {"old", "gone"});
  EXPECT_EQ(names(), expected);
}

TEST_F(ProjectList, AnEmptyOrMissingFolderShowsTheHeadingAndNoItems) {
  // Both an empty setting and a missing folder must render an empty list without logging anything.
  for (const std::string& configured : {std::string(), (folder / "missing").string()}) {
    AppConfig settings;
    settings.project_folder = configured;
    store::APP_CONFIG.replace(settings);
    auto page = open();
    EXPECT_EQ(page.text("h1"), "Project Files");
    EXPECT_EQ(page.text("h4"), configured);
    EXPECT_EQ(page.count("ul.list-group"), 1U);
    EXPECT_EQ(page.count("li"), 0U);
    EXPECT_EQ(capture.out() + capture.err(), "");
  }
}

TEST_F(ProjectList, ThePageListsTheFilesAndAClickAsksThePageToConfirm) {
  const std::string path = file("Year 9.bvp");
  window::testing::FakeScriptHost host;
  // The fake host records every script run on the page.
  fakes.provide<window::ScriptHost*>(&host);
  auto page = open();
  EXPECT_EQ(page.text("h4"), folder.string());
  ASSERT_EQ(page.count("li.list-group-item"), 1U);
  EXPECT_EQ(page.attr("li", "style"), "cursor:pointer");
  EXPECT_EQ(page.text("li span.news_link"), "Year 9");
  EXPECT_EQ(page.attr("li span.news_link i", "class"), "fa-solid fa-file-contract me-2");
  EXPECT_EQ(page.attr("li span.news_link i", "style"), "font-size: 1.5rem");
  const char* buttons[][2] = {{"Back", "Back"},
                              {"Open from custom location", "Open"},
                              {"Configure your project folder", "Config"}};
  for (const auto& [title, label] : buttons) {
    EXPECT_EQ(page.text(std::string("#toolbar button[title='") + title + "'] span.ms-2"), label);
  }

  page.click("li.list-group-item");
  // The prompt runs in a spawned task, so the test waits until exactly one script has run.
  ASSERT_TRUE(async::testing::run_until([&] { return host.runs.size() == 1; }));
  // The page receives the bridge script followed by the snippet.
  EXPECT_EQ(host.runs[0]->script, bridge::build_bridge_script() + open_project_snippet(path));
  // Nothing is opened until the page answers.
  EXPECT_EQ(store::APP_PROJECT.copy()->name, "Before");
  EXPECT_THAT(page.history(), ElementsAre("/tab_edit"));
}

TEST_F(ProjectList, TheSnippetHandsThePathInDoubleQuotesToThePageFunctionUnchanged) {
  // The paths mix quotes, backslashes, a closing script tag, a newline and template syntax, all of
  // which the escaping must pass through unchanged.
  const std::string paths[] = {"C:\\P\\Essay.bvp", "/home/t/O'Brien's \"best\".bvp",
                               "/p/</script><b>x.bvp", "/p/line\nbreak\\'.bvp", "/p/${x}`.bvp"};
  for (const std::string& path : paths) {
    EXPECT_THAT(open_project_snippet(path), ::testing::StartsWith(" askOpenProject('")) << path;
    EXPECT_THAT(open_project_snippet(path), ::testing::EndsWith("'); ")) << path;
#ifdef TALLISK_NODE
    const stdfs::path script = folder / "snippet.js";
    std::ofstream(script) << "function askOpenProject(p) { process.stdout.write(p); }\n"
                          << open_project_snippet(path);
    FILE* node = ::popen((std::string(TALLISK_NODE) + " " + script.string()).c_str(), "r");
    ASSERT_NE(node, nullptr);
    std::string received;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, node)) > 0;)
      received.append(buffer, n);
    // A nonzero exit status would mean the snippet did not parse or run.
    EXPECT_EQ(::pclose(node), 0) << path;
    EXPECT_EQ(received, "\"" + path + "\"") << path;
#endif
  }
}

class OpenDialog : public ProjectList {
 protected:
  void SetUp() override {
    ProjectList::SetUp();
    fakes.provide(fs::Pickers{
        .file = [this](fs::FilePickRequest request) -> asio::awaitable<std::optional<std::string>> {
          requests.push_back(std::move(request));
          co_return answer;
        }});
  }

  std::optional<std::string> answer;
  std::vector<fs::FilePickRequest> requests;
};

TEST_F(OpenDialog, ACancelledPickerDoesNothing) {
  auto page = open();
  page.click("button[title='Open from custom location']");
  // Checking straight after the click relies on the picker task having already run by then.
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].title, "");
  EXPECT_EQ(requests[0].start_folder, "");
  EXPECT_EQ(requests[0].filter_name, "Brisvel Project Files");
  EXPECT_THAT(requests[0].extensions, ElementsAre("bvp"));
  EXPECT_EQ(capture.out() + capture.err(), "");
  EXPECT_THAT(page.history(), ElementsAre("/tab_edit"));
}

TEST_F(OpenDialog, APickedFileOfAnyExtensionIsOpenedWithoutAsking) {
  const stdfs::path other = folder / "elsewhere";
  stdfs::create_directories(other);
  // A real project file is saved and renamed to .txt, showing that the picked path is opened
  // regardless of extension.
  store::save_project_file(other.string(), project_named("Term \"2\""), false, store::Notices{});
  const std::string picked = (other / "Term \"2\".txt").string();
  stdfs::rename(other / "Term \"2\".bvp", picked);
  answer = picked;
  window::testing::FakeScriptHost host;
  fakes.provide<window::ScriptHost*>(&host);
  auto page = open();
  page.click("button[title='Open from custom location']");

  EXPECT_THAT(capture.out(),
              HasSubstr("Path picked \"" + other.string() + "/Term \\\"2\\\".txt\"\n"));
  EXPECT_EQ(store::APP_PROJECT.copy()->name, "Term \"2\"");
  EXPECT_EQ(file_open.peek().value, picked);
  EXPECT_THAT(page.history(), ElementsAre("/tab_edit", "/tab_new"));
  // No script run means no confirmation was asked for.
  EXPECT_THAT(host.runs, IsEmpty());
}

TEST_F(OpenDialog, AFolderNamedLikeAProjectEndsInTheWorkspaceWithNoFileOpened) {
  stdfs::create_directories(folder / "Old.bvp");
  answer = (folder / "Old.bvp").string();
  auto page = open();
  page.click("button[title='Open from custom location']");
  // The read fails and is logged, the project stays "Before", and no file is recorded, yet the
  // route still changes.
  EXPECT_THAT(capture.err(), HasSubstr("Error reading data file: "));
  EXPECT_EQ(store::APP_PROJECT.copy()->name, "Before");
  EXPECT_EQ(file_open.peek().value, "");
  EXPECT_THAT(page.history(), ElementsAre("/tab_edit", "/tab_new"));
}

TEST_F(OpenDialog, APathThatIsNotUnicodeIsRefused) {
  answer = (folder / "caf\xE9.bvp").string();
  auto page = open();
  page.click("button[title='Open from custom location']");
  // The logged path has the invalid byte replaced, while the error line shows the path was refused
  // before any opening.
  EXPECT_EQ(capture.out(), "Path picked \"" + folder.string() + "/caf\xEF\xBF\xBD.bvp\"\n");
  EXPECT_EQ(capture.err(), "Selected file path contains invalid Unicode characters!\n");
  EXPECT_THAT(page.history(), ElementsAre("/tab_edit"));
  EXPECT_EQ(file_open.peek().value, "");
}

TEST_F(ProjectList, BackAndConfigOnlyNavigate) {
  const std::pair<const char*, const char*> cases[] = {
      {"Back", "/tab_menu"}, {"Configure your project folder", "/tab_config"}};
  for (const auto& [title, path] : cases) {
    // Each case opens a fresh page, so history always starts at "/tab_edit".
    auto page = open();
    page.click(std::string("button[title='") + title + "']");
    EXPECT_THAT(page.history(), ElementsAre("/tab_edit", path)) << title;
  }
}

}  // namespace
}  // namespace tallisk
