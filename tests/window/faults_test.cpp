// A teacher's whole job through the real window while the stand-in service misbehaves, one kind
// of fault per program run: CREATE, the class and assessment, the reference saved, documents
// added, upload, identify and mark, a name saved, a marking again, a sync, a delete and Save.
// The fault meets every call the first time it is made; the teacher sees what went wrong, tries
// again and gets the job done. Throughout, the page answers within a second, and at the end the
// project file holds the rows the table showed when it was saved, beside untouched documents.
// Start-up sets process-wide values once, so each kind runs in a process of its own: ctest runs
// faults_test.<Kind>, each with its --gtest_filter.
#include "model/records.hpp"
#include "platform/async/ui_executor.hpp"
#include "service/calls.hpp"
#include "store/exports.hpp"
#include "tests/standin/fault_scenarios.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using standin::Fault;
using window::testing::js;
namespace driver = window::testing;
namespace endpoint = standin::endpoint;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the folder picker chooses.
std::string picked_folder;

// The first submission the service names gets a name it is not sure of, so that its row keeps a
// name field to correct.
const std::string unsure_name =
    R"({"code":0,"message":"Name found","result":"Sam Reyes","is_found":false})";
const std::string corrected_name = "Samuel Reyes-Okoro";
const std::string project_name = "Poetry comparison";
// The program's own waits (between documents, between polls) pass this many times faster.
constexpr int hurry = 10;

// Asks the page a trivial question every 200 ms from the GLib loop, whatever step the test is
// in, and keeps the longest wait for an answer, an answer still awaited included, with what
// `where` told when that question was asked.
class PageWatchdog {
 public:
  PageWatchdog(window::Window& page, std::function<std::string()> where)
      : page_(page), where_(std::move(where)), state_(std::make_shared<State>()) {
    source_ = g_timeout_add(200, &PageWatchdog::tick, this);
  }
  ~PageWatchdog() { g_source_remove(source_); }
  PageWatchdog(const PageWatchdog&) = delete;
  PageWatchdog& operator=(const PageWatchdog&) = delete;

  std::chrono::milliseconds longest() const {
    const auto waiting = state_->asked_at ? since(*state_->asked_at) : 0ms;
    return std::max(state_->longest, waiting);
  }
  int answers() const { return state_->answers; }
  std::string longest_at() const {
    return state_->asked_at && since(*state_->asked_at) > state_->longest ? state_->asked_where
                                                                          : state_->longest_at;
  }

 private:
  struct State {
    std::optional<Clock::time_point> asked_at;
    std::string asked_where;
    std::chrono::milliseconds longest{0};
    std::string longest_at;
    int answers = 0;
  };

  static std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }
  static gboolean tick(gpointer self) {
    static_cast<PageWatchdog*>(self)->ask();
    return G_SOURCE_CONTINUE;
  }
  // One question at a time: while one is out, longest() counts its wait.
  void ask() {
    if (state_->asked_at) return;
    state_->asked_at = Clock::now();
    state_->asked_where = where_();
    auto question = [](window::Window& page,
                       std::shared_ptr<State> state) -> asio::awaitable<void> {
      co_await page.evaluate_json("1");
      if (since(*state->asked_at) > state->longest) {
        state->longest = since(*state->asked_at);
        state->longest_at = state->asked_where;
      }
      state->asked_at.reset();
      ++state->answers;
    };
    asio::co_spawn(async::ui_executor(), question(page_, state_), asio::detached);
  }

  window::Window& page_;
  std::function<std::string()> where_;
  std::shared_ptr<State> state_;
  guint source_ = 0;
};

// The status images a saved row brings back.
json status_of(const ProjectEntries& row) {
  json titles = json::array();
  if (row.is_new) titles.push_back("New File");
  if (row.is_uploaded) titles.push_back("Uploaded File");
  if (row.is_name_saved && !row.is_marked) titles.push_back("Name Identified File");
  if (row.is_name_saved && row.is_marked)
    titles.push_back(store::holds_feedback(row.data) ? "Marked Submission"
                                                     : "Marked, Feedback Not Fetched");
  return titles;
}

struct FaultKind {
  Fault fault;
  std::string name;
  friend void PrintTo(const FaultKind& kind, std::ostream* out) { *out << kind.name; }
};

class Faults : public ::testing::TestWithParam<FaultKind> {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    fault_ = GetParam().fault;
    using Service = window::testing::ProgramUnderTest::Service;
    program_ = window::testing::ProgramUnderTest::start(
        window::testing::with_folder_picker(picked_folder),
        [this](const window::testing::ProgramUnderTest& program) {
          picked_folder = (program.xdg_data_home() / "class-9e").string();
          make_documents(picked_folder);
          window::testing::save_logged_in_settings(program, "teacher@example.org");
        },
        {}, fault_ == Fault::unreachable_at_start ? Service::later : Service::at_once);
    ASSERT_TRUE(program_);
    clock_.emplace(hurry);
    if (fault_ != Fault::unreachable_at_start) prepare_service();
  }

  void TearDown() override {
    if (watchdog_) {
      EXPECT_LE(watchdog_->longest(), 1000ms)
          << "the page kept an event waiting after: " << watchdog_->longest_at();
      std::cout << "Longest wait for the page: " << watchdog_->longest().count() << " ms over "
                << watchdog_->answers() << " answers\n";
    }
    watchdog_.reset();
    program_.reset();
    clock_.reset();
  }

  // Both larger than what the stand-in reads of an upload before it drops the connection, so the
  // drop comes while the program still sends.
  void make_documents(const stdfs::path& folder) {
    stdfs::create_directories(folder);
    const std::pair<const char*, std::size_t> documents[] = {{"ada-essay.pdf", 6 << 20},
                                                             {"ben-letter.docx", 3 << 20}};
    for (const auto& [name, size] : documents) {
      const stdfs::path path = folder / name;
      std::string content(size, '\0');
      for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
      std::ofstream(path, std::ios::binary) << content;
      documents_[path.string()] = content;
    }
  }

  void prepare_service() {
    service().set_marking(fault_ == Fault::marking_never_done
                              ? standin::marking_never_done()
                              : standin::MarkingScenario::done_at_poll(1));
  }

  // From the first page shown on, once its libraries have run.
  void watch_the_page(const std::string& first_page) {
    ASSERT_TRUE(window::testing::on_page(page(), first_page, 30s)) << driver::page_text(page());
    ASSERT_TRUE(becomes("typeof notify_close === 'function'"));
    // The program's last line tells where it was.
    watchdog_.emplace(page(), [this] {
      const std::string out = program_->output().text();
      const std::size_t end = out.find_last_not_of('\n');
      const std::size_t start = out.rfind('\n', end);
      return end == std::string::npos ? std::string()
                                      : out.substr(start == std::string::npos ? 0 : start + 1, 160);
    });
  }

  window::Window& page() { return program_->page(); }
  standin::StandinService& service() { return program_->service(); }
  bool faulty() const {
    return fault_ != Fault::marking_never_done && fault_ != Fault::unreachable_at_start;
  }

  bool becomes(const std::string& expression, std::chrono::milliseconds limit = 20s) {
    return window::testing::page_becomes(page(), expression, limit);
  }
  json value(const std::string& expression) {
    return window::testing::page_value(page(), expression);
  }
  void click(const std::string& selector) { window::testing::click(page(), selector); }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return window::testing::wait_for(done, limit);
  }

  // The next call to each endpoint meets the fault.
  void arm(const std::vector<standin::Endpoint>& endpoints) {
    if (faulty()) standin::arm_fault(service(), fault_, endpoints);
  }

  std::size_t err_mark() const { return program_->errors().text().size(); }
  bool err_shows(std::size_t mark, const std::string& text) {
    return until([&] { return program_->errors().since(mark).find(text) != std::string::npos; });
  }

  // Every notice the page shows, counted after it has faded.
  void keep_notices() {
    page().evaluate(
        "window.__seen = []; new MutationObserver(records => { for (const r of records) for (const "
        "n of r.addedNodes) "
        "if (n.nodeType === 1 && n.matches('[data-notify=\"container\"]')) "
        "window.__seen.push(n.textContent); })"
        ".observe(document.body, {childList: true, subtree: true});");
  }
  std::string seen_count(const std::string& text) {
    return "window.__seen.filter(t => t.includes(" + js(text) + ")).length";
  }
  bool seen(const std::string& text, int times = 1) {
    return becomes(seen_count(text) + " >= " + std::to_string(times));
  }
  int times_seen(const std::string& text) { return value(seen_count(text)).get<int>(); }

  std::string options_of(const std::string& select) {
    return "document.querySelectorAll(" + js(select + " option") + ").length";
  }
  // The loading overlay has gone.
  static constexpr const char* no_overlay =
      "![...document.querySelectorAll('h3')].some(h => h.textContent.startsWith('Fetching'))";

  json rows() { return driver::rows_shown(page()); }
  std::vector<std::string> sids() {
    return value(
               "[...document.querySelectorAll('#main tbody button[id^=\"bname_\"]')].map(b => "
               "b.id.slice(6))")
        .get<std::vector<std::string>>();
  }
  void every_row_shows(const std::string& statuses) {
    driver::expect_every_row_shows(page(), 2, statuses);
  }
  // Runs the loop once it is free to start again, to the notice that ends it.
  bool run_loop(const std::string& title, const std::string& end_text) {
    EXPECT_TRUE(
        becomes("!!document.querySelector(" + js("#toolbar button[title='" + title + "']") + ")"));
    return driver::run_loop_to_end(page(), title, end_text);
  }

  // ---- the steps
  // ----------------------------------------------------------------------------------

  // A failed class list leaves the select empty and Sync Information asks again; a failed
  // assessment list leaves its select empty and choosing the class again asks again.
  void create_project_with_reference() {
    if (!watchdog_) watch_the_page("AppMenu");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s)) << driver::page_text(page());
    keep_notices();
    arm({endpoint::classes, endpoint::assessment});
    if (!faulty()) {
      driver::open_new_project(page());
      driver::save_reference(page(), "CLS_9E", "ASS_102");
      return;
    }
    std::size_t mark = err_mark();
    click("#main button[title='Create new project']");
    ASSERT_TRUE(window::testing::on_page(page(), "TabNew"));
    EXPECT_TRUE(err_shows(mark, "fetch_classes error: "));
    ASSERT_TRUE(becomes(std::string(no_overlay) + " && " + options_of("#f_class") + " === 1"));
    click("#main button[title='Sync Information']");
    ASSERT_TRUE(becomes(options_of("#f_class") + " === 4"));
    mark = err_mark();
    driver::choose_option(page(), "#f_class", "CLS_9E");
    EXPECT_TRUE(err_shows(mark, "fetch_assessment error: "));
    ASSERT_TRUE(becomes(std::string(no_overlay) + " && " + options_of("#f_ass") + " === 1"));
    driver::save_reference(page(), "CLS_9E", "ASS_102");
  }

  // A failed transfer or check warns and sends the same document again, without a click.
  void upload() {
    driver::add_documents(page(), 2);
    every_row_shows("New File");
    arm({endpoint::upload, endpoint::exist});
    const std::size_t mark = err_mark();
    ASSERT_TRUE(run_loop("Batch upload files", "All recent files have been uploaded"));
    every_row_shows("Uploaded File");
    if (faulty()) {
      EXPECT_TRUE(seen("Unexpected issue arise while uploading"));
      EXPECT_EQ(service().requests_to(endpoint::upload).size(), 3u)
          << "one document was sent again";
    }
    if (fault_ == Fault::dropped_connection) {
      EXPECT_TRUE(err_shows(mark, "upload error: "));
      const standin::RecordedRequest dropped = service().requests_to(endpoint::upload).at(0);
      ASSERT_EQ(dropped.parts.size(), 2u);
      EXPECT_EQ(dropped.parts[0].size + dropped.parts[1].size, standin::request_bytes_before_drop)
          << "the connection was dropped while the document was sent";
    }
  }

  // A failed call stops the loop; the teacher starts it again.
  void identify() {
    std::vector<standin::ScriptedAnswer> answers{{.body = unsure_name}, {}};
    if (faulty())
      answers.insert(answers.begin(), standin::fault_answer(fault_, endpoint::identify_name));
    service().set_answers(endpoint::identify_name, answers);
    if (faulty()) {
      ASSERT_TRUE(run_loop("Identify students", "Identification stopped"));
      EXPECT_TRUE(seen("Unexpected issue arise while identifying"));
      every_row_shows("Uploaded File");
    }
    ASSERT_TRUE(run_loop("Identify students", "All recent uploaded files have been identified"));
    every_row_shows("Name Identified File");
  }

  // The mark request fails, then the polling: each stops the loop with its notice.
  void mark() {
    arm({endpoint::mark, endpoint::check, endpoint::feedback("")});
    if (faulty()) {
      ASSERT_TRUE(run_loop("Process queued entries", "Marking process stopped"));
      EXPECT_TRUE(seen("Network Error occured. Marking stopped."));
      every_row_shows("Name Identified File");
      // The next run ends with the same text: the closed notice must have left the page (it
      // fades out) before that one is looked for.
      page().evaluate("notify_close()");
      ASSERT_TRUE(becomes("!document.querySelector('[data-notify=\"container\"]')"));
      ASSERT_TRUE(run_loop("Process queued entries", "Marking process stopped"));
      EXPECT_TRUE(seen("Network error during polling: "));
      every_row_shows("Name Identified File");
    }
    ASSERT_TRUE(run_loop("Process queued entries", "All recent identified files have been marked"));
    if (!faulty()) {
      every_row_shows("Marked Submission");
      return;
    }
    // The first row's feedback met its fault at the failed polling, the second row's now: that
    // row is marked but not shown as done, and the end of the run names it.
    const json expected = {"Marked Submission", "Marked, Feedback Not Fetched"};
    EXPECT_TRUE(until([&] { return driver::row_statuses(page()) == expected; }))
        << driver::row_statuses(page()).dump();
    EXPECT_TRUE(seen("The feedback of 1 marked row has not arrived: "));
    window::testing::save_page_screenshot(page(), "faults-" + GetParam().name + "-marked",
                                          {.shows = "#main tbody tr"});
  }

  std::string editable_sid() {
    return value("(document.querySelector('#main tbody input[id^=\"name_\"]')?.id ?? '').slice(5)")
        .get<std::string>();
  }

  // A failed saving shows nothing; the teacher saves again.
  void save_name(const std::string& sid) {
    page().evaluate("document.getElementById(" + js("name_" + sid) +
                    ").value = " + js(corrected_name));
    arm({endpoint::save_name});
    for (int attempt = faulty() ? 0 : 1; attempt < 2; ++attempt) {
      const std::size_t mark = err_mark();
      page().evaluate("document.getElementById(" + js("bname_" + sid) + ").click()");
      ASSERT_TRUE(driver::confirm_dialog(page(), "This will save the name"));
      if (attempt == 0) {
        EXPECT_TRUE(err_shows(mark, "fetch_save error: "));
        EXPECT_EQ(times_seen("Name saved and synced"), 0);
      }
    }
    ASSERT_TRUE(seen("Name saved and synced"));
    EXPECT_EQ(driver::value_of(page(), "#name_" + sid), corrected_name);
  }

  // The mark request fails (only a line), then the polling (an error notice); the button comes
  // back each time.
  void mark_again(const std::string& sid) {
    arm({endpoint::mark, endpoint::check});
    const std::string button = "document.getElementById(" + js("bmanual_" + sid) + ")";
    for (int attempt = faulty() ? 0 : 2; attempt < 3; ++attempt) {
      const std::size_t mark = err_mark();
      const int polling_failures = times_seen("Network error during polling: ");
      ASSERT_TRUE(becomes(button + ".disabled === false"));
      page().evaluate(button + ".click()");
      ASSERT_TRUE(
          driver::confirm_dialog(page(), "This will mark this individual submission again"));
      if (attempt == 0) {
        EXPECT_TRUE(err_shows(mark, "fetch_mark error: "));
      } else if (attempt == 1) {
        EXPECT_TRUE(seen("Network error during polling: ", polling_failures + 1));
      }
    }
    ASSERT_TRUE(seen("Submission Marked and feedback synced"));
    EXPECT_TRUE(becomes(button + ".disabled === false"));
  }

  // Feedback that cannot be fetched or read leaves the rows as they were, with only a line.
  void sync(const std::string& sid) {
    arm({endpoint::feedback(service::feedback_id(sid))});
    if (faulty()) {
      const std::size_t mark = err_mark();
      const json before = rows();
      driver::click_in_row(page(), sid, "Sync feedback data with Server");
      EXPECT_TRUE(err_shows(mark, fault_ == Fault::dropped_connection
                                      ? "fetch_feedback error: "
                                      : "Failed to parse JSON into dynamic value"));
      EXPECT_EQ(times_seen("Entry data synced from server"), 0);
      EXPECT_EQ(rows(), before);
    }
    driver::click_in_row(page(), sid, "Sync feedback data with Server");
    ASSERT_TRUE(seen("Entry data synced from server"));
  }

  // The row goes whatever the service answers.
  void remove(const std::string& sid) {
    arm({endpoint::remove_submission});
    driver::click_in_row(page(), sid, "Remove this Entry");
    ASSERT_TRUE(driver::confirm_dialog(page(), "This will delete the item"));
    ASSERT_TRUE(becomes("!document.getElementById(" + js("bname_" + sid) + ")"));
    EXPECT_TRUE(until([&] { return !service().requests_to(endpoint::remove_submission).empty(); }));
  }

  // Saves and keeps the rows the table showed then.
  void save() {
    saved_rows_ = rows();
    driver::save_project(*program_);
  }

  // The file, read by the store itself, holds what the table showed at the save; the documents
  // are as they were made.
  void expect_nothing_lost() {
    const std::optional<ProjectFile> saved =
        driver::read_saved_project(stdfs::path(program_->data_folder()) / (project_name + ".bvp"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->submissions.size(), saved_rows_.size()) << saved_rows_.dump(1);
    for (std::size_t i = 0; i < saved_rows_.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      const ProjectEntries& row = saved->submissions[i];
      EXPECT_EQ(row.name, saved_rows_[i]["name"]);
      EXPECT_EQ(row.path, saved_rows_[i]["title"]);
      EXPECT_EQ(status_of(row), saved_rows_[i]["status"]);
    }
    for (const auto& [path, content] : documents_) {
      EXPECT_TRUE(driver::file_text(path) == content) << path << " changed";
    }
  }

  // Runs the steps in order up to the first fatal failure; false after one.
  bool run_steps(std::initializer_list<std::function<void()>> steps) {
    for (const auto& step : steps) {
      step();
      if (HasFatalFailure()) return false;
    }
    return true;
  }

  // A project with its reference, documents added, uploaded and identified.
  bool identified_rows() {
    return run_steps(
        {[&] { create_project_with_reference(); }, [&] { upload(); }, [&] { identify(); }});
  }

  // From the start to Save, each step meeting the fault.
  void do_the_job() {
    if (!identified_rows()) return;
    std::string sid;
    const bool done = run_steps({
        [&] { mark(); },
        [&] {
          sid = editable_sid();
          ASSERT_FALSE(sid.empty()) << "no row kept its name field: " << rows().dump();
        },
        [&] { save_name(sid); },
        [&] { mark_again(sid); },
        [&] { sync(sid); },
        [&] {
          const std::vector<std::string> shown = sids();
          ASSERT_EQ(shown.size(), 2u);
          remove(shown[0] == sid ? shown[1] : shown[0]);
        },
        [&] { save(); },
    });
    if (!done) return;
    window::testing::save_page_screenshot(page(), "faults-" + GetParam().name,
                                          {.shows = "#main tbody tr"});
    expect_nothing_lost();
  }

  Fault fault_ = Fault::server_error;
  std::unique_ptr<window::testing::ProgramUnderTest> program_;
  std::optional<driver::HurriedClock> clock_;
  std::optional<PageWatchdog> watchdog_;
  std::map<std::string, std::string> documents_;
  json saved_rows_;
};

TEST_P(Faults, TheTeachersJobGetsDone) {
  if (fault_ == Fault::unreachable_at_start) {
    // Start-up, the saved key's check and the login page's region all fail: the login page
    // stays, without its waiting overlay, for a login by hand once the service is back.
    watch_the_page("LoginForm");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(program_->output().contains("after-detect-error"));
    EXPECT_TRUE(until([&] { return program_->errors().contains("check_key error: "); }));
    EXPECT_TRUE(becomes("!document.body.textContent.includes('Logging in, please wait...')"));
    EXPECT_TRUE(becomes("document.body.textContent.includes('GLOBAL')"));
    window::testing::save_page_screenshot(page(), "faults-unreachable-login");
    program_->start_service();
    prepare_service();
    driver::focus_program_window();
    driver::log_in_with_one_time_password(page(), "teacher@example.org", "123456");
    if (HasFatalFailure()) return;
  }
  if (fault_ != Fault::marking_never_done) {
    do_the_job();
    return;
  }

  // Marking that never ends: the loop polls on, the page answers meanwhile, and Back ends the
  // polling.
  if (!identified_rows() || !run_steps({[&] { save(); }})) return;
  click("#toolbar button[title='Process queued entries']");
  EXPECT_TRUE(until([&] { return service().requests_to(endpoint::check).size() >= 3; }, 30s));
  every_row_shows("Name Identified File");
  click("#toolbar button[title='Back']");
  ASSERT_TRUE(driver::confirm_dialog(page(), "Want to go back to Main Menu?"));
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu"));
  const std::size_t polls = service().requests_to(endpoint::check).size();
  // A poll follows the one before ten (hurried) seconds after its answer: three times that.
  EXPECT_FALSE(until([&] { return service().requests_to(endpoint::check).size() > polls; }, 3s))
      << "the polling went on after the page was left";
  expect_nothing_lost();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Faults,
    ::testing::Values(FaultKind{Fault::server_error, "ServerError"},
                      FaultKind{Fault::html_error_page, "HtmlErrorPage"},
                      FaultKind{Fault::truncated_json, "TruncatedJson"},
                      FaultKind{Fault::dropped_connection, "DroppedConnection"},
                      FaultKind{Fault::marking_never_done, "MarkingNeverDone"},
                      FaultKind{Fault::unreachable_at_start, "UnreachableAtStart"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk
