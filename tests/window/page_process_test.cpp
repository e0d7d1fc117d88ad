// The web view's page process ending under the real program: the window loads the page again
// and shows the same work, since the work lives in the program; a process that keeps ending
// leaves a plain message in place of the page instead of a reload loop.
#include "bridge/listener.hpp"
#include "model/records.hpp"
#include "store/project_file.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
namespace endpoint = standin::endpoint;

// The project's name is both the entry opened from the project list and the saved file's stem, so
// the saved path checked later is this name followed by ".bvp".
const std::string project_name = "Persuasive letter";
// The tests count how often this ending appears in the page console's text to learn how many
// reloads happened, so it must match the program's wording exactly.
const std::string reloaded_line = "the page is loaded again";
// Appears once when the program stops reloading; the mid-run test expects it never to appear after
// a single ending.
const std::string given_up_line = "the page is not loaded again";
// Names the hold placed on the second check answer; releasing the same name later lets that held
// poll answer.
const std::string second_poll = "second poll";
// unmarked_project pairs these ids by index with four names, so both lists must keep the same
// length.
const std::vector<std::string> sids = {
    "SUB_0a1b2c3d4e5f60718293a4b5c6d7e8f9", "SUB_1b2c3d4e5f60718293a4b5c6d7e8f90a",
    "SUB_2c3d4e5f60718293a4b5c6d7e8f90a1b", "SUB_3d4e5f60718293a4b5c6d7e8f90a1b2c"};

// How the test ends the page's process, and the reason the program gives for it.
struct Ending {
  // Used as the test name's suffix and in the screenshot name, so it must be a valid test-name
  // identifier.
  std::string name;
  // The text expected right after "The page's process ended: " in each reload line.
  std::string reason;
  // When true, every page process is killed with SIGKILL; when false, the window is asked to end
  // it.
  bool by_signal;
};

// Starts a new program for each test, so each test's count of reload lines starts at zero.
class PageProcess : public ::testing::Test {
 protected:
  // The before callback runs inside the program's set-up, ahead of saving the logged-in settings
  // with folder_, so a callback that sets folder_ decides the folder those settings name.
  void start(const std::function<void(const window::testing::ProgramUnderTest&)>& before = {}) {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    program_ = window::testing::ProgramUnderTest::start(
        {.asset_folder = {},
         .open_external = [](const std::string&) {},
         .on_refused = {},
         .page_console = true},
        [&](const window::testing::ProgramUnderTest& program) {
          // Must come first, since it may set folder_, which the next line reads.
          if (before) before(program);
          window::testing::save_logged_in_settings(program, "ada.teacher@example.org", folder_);
        });
    // A fatal failure here returns only from start, so callers check HasFatalFailure and IsSkipped
    // before going on.
    ASSERT_TRUE(program_);
  }

  // Ends the program after each test, so no page process outlives its test.
  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }
  // Polls the expression in the page until it is true or the limit passes, which is 20 seconds by
  // default.
  bool becomes(const std::string& expression, std::chrono::milliseconds limit = 20s) {
    return window::testing::page_becomes(page(), expression, limit);
  }
  std::string shown() { return window::testing::page_text(page()); }
  // Each search resumes one character past the last match, so overlapping matches count; for
  // example, "aa" in "aaa" counts 2.
  std::size_t errors_with(const std::string& text) {
    const std::string all = program_->errors().text();
    std::size_t count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  // The program's own ending returns at once, while the signal path needs page processes to exist.
  void end_page_process(const Ending& ending) {
    if (!ending.by_signal) {
      page().end_page_process();
      return;
    }
    // Finding no page process fails fatally; the caller must check HasFatalFailure before
    // expecting a reload.
    const std::vector<int> pages = window::testing::page_process_ids();
    ASSERT_FALSE(pages.empty()) << "no page process found";
    for (const int pid : pages) ::kill(pid, SIGKILL);
  }

  // The end is reported with its reason, and the page comes back.
  void expect_reloaded_after(const Ending& ending, std::size_t ends_so_far) {
    // First waits until exactly ends_so_far reload lines exist, then requires each of them to
    // carry the full reason; for example, after the second ending both lines must read "...: the
    // program ended it; the page is loaded again".
    EXPECT_TRUE(
        window::testing::wait_for([&] { return errors_with(reloaded_line) == ends_so_far; }, 10s))
        << program_->errors().text();
    EXPECT_EQ(errors_with("The page's process ended: " + ending.reason + "; " + reloaded_line),
              ends_so_far)
        << program_->errors().text();
    // notify_close is defined again only once the reloaded page head's scripts have run.
    EXPECT_TRUE(becomes("typeof notify_close === 'function'", 30s));
  }

  // Stays empty unless a start callback sets it.
  std::filesystem::path folder_;
  std::unique_ptr<window::testing::ProgramUnderTest> program_;
};

// Four rows whose names are settled, none marked yet: the mark loop takes them all.
ProjectFile unmarked_project(const std::filesystem::path& documents) {
  // is_ref_saved here and is_name_saved on each row, with no row marked, make all four rows ready
  // for the mark loop.
  ProjectFile project{.is_ref_saved = true,
                      .name = project_name,
                      .class_name = "Year 9 English",
                      .id = "WORK_9f8e7d6c5b4a39281706f5e4d3c2b1a0",
                      .created_at = "1760000000",
                      .class_id = "CLASS_0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                      .submissions = {}};
  const std::vector<std::string> names = {"Amelia Hart", "Noah Patel", "Isla Novak", "Leo Byrne"};
  // A file is written at each row's path so the path exists on disk.
  std::filesystem::create_directories(documents);
  for (std::size_t i = 0; i < sids.size(); ++i) {
    const std::filesystem::path path = documents / (names[i] + ".docx");
    std::ofstream(path) << "a student's letter\n";
    ProjectEntries row = window::testing::project_row(sids[i], names[i], path.string());
    row.is_name_saved = true;
    project.submissions.push_back(row);
  }
  return project;
}

// Runs the same mid-run test once for each Ending listed in INSTANTIATE_TEST_SUITE_P.
class MidRun : public PageProcess, public ::testing::WithParamInterface<Ending> {};

TEST_P(MidRun, ThePageComesBackWithEveryRowAndTheMarkingRunGoesOnToItsEnd) {
  start([this](const window::testing::ProgramUnderTest& program) {
    folder_ = program.xdg_data_home() / "projects";
    std::filesystem::create_directories(folder_);
    store::save_project_file(folder_.string(),
                             unmarked_project(program.xdg_data_home() / "documents"), false,
                             store::Notices{});
  });
  // Assertions inside start return only from start, so the test must stop here too.
  if (HasFatalFailure() || IsSkipped()) return;
  window::testing::open_project_from_list(page(), project_name);
  if (HasFatalFailure()) return;
  window::testing::HurriedClock hurry(20);
  // Each row is marked at its first poll; the second row's poll is held, so the run stands in
  // the middle, its timer going, while the page's process ends.
  program_->service().set_marking(standin::MarkingScenario::done_at_poll(1));
  // The check endpoint's answers are served in order; the second is held until second_poll is
  // released, so marking stalls at row two.
  program_->service().set_answers(endpoint::check, {{}, {.held_until = second_poll}, {}});
  window::testing::click(page(), "#toolbar button[title='Process queued entries']");
  // A second check request means the held poll has been sent, so the run is midway.
  ASSERT_TRUE(window::testing::wait_for(
      [&] { return program_->service().requests_to(endpoint::check).size() >= 2; }, 60s))
      << shown();
  // A timer past "0:00" and a progress bar together show that the run is underway.
  ASSERT_TRUE(
      becomes("document.getElementById('timer')?.textContent !== '0:00' && "
              "!!document.querySelector('#progress_total .progress-bar')"))
      << shown();
  // Row one is marked and row two is not; this snapshot is compared with the rows after the
  // reload.
  const json before = window::testing::rows_shown(page());
  ASSERT_EQ(before.size(), sids.size()) << before.dump(1);
  EXPECT_EQ(before[0]["status"], json({"Marked Submission"})) << before.dump(1);
  EXPECT_EQ(before[1]["status"], json({"Name Identified File"})) << before.dump(1);
  // Saved to show that progress has not moved while the poll is held.
  const json progress_before = window::testing::page_value(
      page(), "document.getElementById('progress_message').textContent");
  const json background_before =
      window::testing::page_value(page(), "getComputedStyle(document.body).backgroundImage");

  end_page_process(GetParam());
  if (HasFatalFailure()) return;
  // This is the first ending, so exactly one reload line is expected.
  expect_reloaded_after(GetParam(), 1);
  ASSERT_TRUE(window::testing::on_page(page(), "TabNew")) << shown();
  ASSERT_TRUE(becomes("document.querySelectorAll('#main table tbody tr').length === " +
                      std::to_string(sids.size())))
      << shown();
  // The rows are rebuilt from the program's state, so they must equal the snapshot taken before
  // the ending.
  EXPECT_EQ(window::testing::rows_shown(page()), before);
  EXPECT_TRUE(
      becomes("document.querySelector('#main').textContent.includes(" + js(project_name) + ")"));
  EXPECT_TRUE(becomes("getComputedStyle(document.body).backgroundImage === " +
                      js(background_before.get<std::string>())))
      << "the page's background, as before: " << background_before;
  // The loop is still running: its toggle, its progress and its timer, still counting.
  EXPECT_TRUE(becomes("!!document.querySelector(\"#toolbar button[title='Stop Marking']\")"))
      << shown();
  // Unchanged because the second poll is still held.
  EXPECT_EQ(window::testing::page_value(page(),
                                        "document.getElementById('progress_message').textContent"),
            progress_before);
  // A timer that moves on from this reading proves it is still counting after the reload.
  const json timer =
      window::testing::page_value(page(), "document.getElementById('timer').textContent");
  EXPECT_NE(timer, "0:00");
  EXPECT_TRUE(
      becomes("document.getElementById('timer').textContent !== " + js(timer.get<std::string>())));
  // The screenshot is named after the ending, for example "page-process-back-ByASignal".
  window::testing::save_page_screenshot(
      page(), "page-process-back-" + GetParam().name,
      {.shows = "#progress_total .progress-bar", .without_notices = false});

  // Lets the held poll answer, so the run can finish the remaining rows.
  program_->service().release(second_poll);
  EXPECT_TRUE(
      window::testing::notice_shows(page(), "All recent identified files have been marked", 60s))
      << shown();
  // The progress element goes away once the run ends.
  EXPECT_TRUE(becomes("!document.querySelector('#progress_total')"));
  window::testing::expect_every_row_shows(page(), sids.size(), "Marked Submission");

  window::testing::save_project(*program_);
  if (HasFatalFailure()) return;
  // Reads the file saved under folder_, which the start callback set to the projects folder.
  const std::optional<ProjectFile> saved =
      window::testing::read_saved_project(folder_ / (project_name + ".bvp"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->submissions.size(), sids.size());
  for (const ProjectEntries& row : saved->submissions) {
    SCOPED_TRACE(row.sid);
    EXPECT_TRUE(row.is_marked);
    EXPECT_FALSE(row.data.empty()) << "no feedback stored";
  }
  // A single ending must never reach the give-up path.
  EXPECT_EQ(errors_with(given_up_line), 0u);
}

// The third argument turns each Ending's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Ends, MidRun,
                         ::testing::Values(Ending{"ByTheProgram", "the program ended it", false},
                                           Ending{"ByASignal", "it crashed", true}),
                         [](const auto& info) { return info.param.name; });

// Uses the plain start with no callback, so the program opens at the application menu with no
// project.
TEST_F(PageProcess, AnOpenPromptEndsAsCancelledAndAThirdEndWithinAMinuteStopsTheReloads) {
  start();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s)) << shown();
  ASSERT_TRUE(becomes("typeof notify_close === 'function'"));
  const Ending by_program{"ByTheProgram", "the program ended it", false};

  // A prompt open when the page goes: its listener ends, and nothing it guards happens.
  auto prompt_ended = std::make_shared<bool>(false);
  // The coroutine takes root and the shared flag by value, so they live in its frame; the detached
  // task can finish after the test's own frame has moved on.
  asio::co_spawn(
      async::ui_executor(),
      [](ui::Owner root, std::shared_ptr<bool> ended) -> asio::awaitable<void> {
        // Returns only when the page ends, since the dialog is never answered; the flag set after
        // it records that return.
        co_await bridge::prompt_listener(" askLogout(); ", root);
        *ended = true;
      }(program_->root(), prompt_ended),
      asio::detached);
  ASSERT_TRUE(window::testing::dialog_open(page(), "Are you sure?")) << shown();
  end_page_process(by_program);
  // The listener's return after the ending is what sets the flag.
  EXPECT_TRUE(window::testing::wait_for([&] { return *prompt_ended; }, 10s));
  expect_reloaded_after(by_program, 1);
  EXPECT_TRUE(window::testing::on_page(page(), "AppMenu")) << shown();
  EXPECT_FALSE(window::testing::dialog_open(page(), "Are you sure?"));
  // An empty message means the page itself is shown, not the fallback text.
  EXPECT_EQ(page().message_in_place_of_page(), "");

  end_page_process(by_program);
  expect_reloaded_after(by_program, 2);
  EXPECT_TRUE(window::testing::on_page(page(), "AppMenu")) << shown();

  // This is the third ending within a minute, so no reload follows and the line names the repeat.
  end_page_process(by_program);
  ASSERT_TRUE(window::testing::wait_for([&] { return errors_with(given_up_line) == 1; }, 10s))
      << program_->errors().text();
  EXPECT_EQ(errors_with("The page's process ended: the program ended it, the third time within "
                        "a minute; " +
                        given_up_line),
            1u);
  EXPECT_NE(page().message_in_place_of_page(), "");
  window::testing::save_screenshot("page-process-given-up");
  // No reload comes later, and no page process is started for one.
  window::testing::wait_for([] { return false; }, 3s);
  // Still two reload lines from the first two endings.
  EXPECT_EQ(errors_with(reloaded_line), 2u);
  EXPECT_TRUE(window::testing::page_process_ids().empty());
  EXPECT_NE(page().message_in_place_of_page(), "");

  // The window must still close through its menu while only the message is shown.
  ASSERT_TRUE(window::testing::choose_menu_item("Application", "Quit"));
  EXPECT_TRUE(window::testing::wait_for([&] { return !page().is_open(); }, 10s));
}

}  // namespace
}  // namespace tallisk
