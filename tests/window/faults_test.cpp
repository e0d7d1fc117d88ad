// A teacher's whole job through the real window while the stand-in service misbehaves, one kind
// of fault per program run: CREATE, the class and assessment, the reference saved, documents
// added, upload, identify and mark, a name saved, a marking again, a sync, a delete and Save.
// The fault meets every call the first time it is made; the teacher sees what went wrong, tries
// again and gets the job done. Throughout, the page answers within a second, and at the end the
// project file holds the rows the table showed when it was saved, beside untouched documents.
#include "model/records.hpp"
#include "service/calls.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"
#include "tests/service/fault_scenarios.hpp"
#include "tests/service/standin.hpp"
#include "tests/window/window_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using standin::Fault;
using window::testing::js;
namespace endpoint = standin::endpoint;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the folder picker chooses.
std::string picked_folder;

// The first submission the service names gets a name it is not sure of, so that its row keeps a
// name field to correct.
const std::string unsure_name = R"({"code":0,"message":"Name found","result":"Sam Reyes","is_found":false})";
const std::string corrected_name = "Samuel Reyes-Okoro";
const std::string project_name = "Poetry comparison";

// Each row as the teacher sees it, with the sid its buttons carry.
const char* const shown_rows = R"((() => [...document.querySelectorAll('#main table tbody tr')].map(tr => {
  const cells = tr.querySelectorAll('td');
  const input = cells[3].querySelector('input');
  return {
    sid: (tr.querySelector('button[id^="bname_"]')?.id ?? '').slice(6),
    status: [...cells[1].querySelectorAll('img')].map(i => i.title),
    name: input ? input.value : cells[3].textContent, path: cells[4].querySelector('div').title };
}))())";

// The status images a saved row brings back.
json status_of(const ProjectEntries& row) {
  json titles = json::array();
  if (row.is_new) titles.push_back("New File");
  if (row.is_uploaded) titles.push_back("Uploaded File");
  if (row.is_name_saved) titles.push_back(row.is_marked ? "Marked Submission" : "Name Identified File");
  return titles;
}

std::string file_text(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FaultKind {
  Fault fault;
  std::string name;
  friend void PrintTo(const FaultKind& kind, std::ostream* out) { *out << kind.name; }
};

bool carried_by_an_answer(Fault fault) { return fault != Fault::marking_never_done && fault != Fault::unreachable_at_start; }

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
        fault_ == Fault::unreachable_at_start ? Service::later : Service::at_once);
    ASSERT_TRUE(program_);
    if (fault_ != Fault::unreachable_at_start) prepare_service();
  }

  void TearDown() override {
    if (program_) {
      std::cout << "Slowest answer of the page: " << slowest_.count() << " ms over " << probes_ << " probes\n";
    }
    program_.reset();
  }

  // Both larger than what the stand-in reads of an upload before it drops the connection, so the
  // drop comes while the program still sends.
  void make_documents(const stdfs::path& folder) {
    stdfs::create_directories(folder);
    const std::pair<const char*, std::size_t> documents[] = {{"ada-essay.pdf", 6 << 20}, {"ben-letter.docx", 3 << 20}};
    for (const auto& [name, size] : documents) {
      const stdfs::path path = folder / name;
      std::string content(size, '\0');
      for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
      std::ofstream(path, std::ios::binary) << content;
      documents_[path.string()] = content;
    }
  }

  void prepare_service() {
    service().set_marking(fault_ == Fault::marking_never_done ? standin::marking_never_done()
                                                              : standin::MarkingScenario::done_at_poll(1));
  }

  window::Window& page() { return program_->page(); }
  standin::StandinService& service() { return program_->service(); }
  bool faulty() const { return carried_by_an_answer(fault_); }

  // ---- the watchdog: every question to the page is timed --------------------------------------

  std::optional<json> timed(const std::string& expression) {
    const auto start = Clock::now();
    std::optional<json> answer = window::testing::page_try(page(), expression, 5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    slowest_ = std::max(slowest_, took);
    ++probes_;
    EXPECT_LE(took, 1000ms) << "the page took " << took.count() << " ms to answer " << expression.substr(0, 80);
    EXPECT_TRUE(answer) << "no answer from the page for " << expression.substr(0, 80);
    return answer;
  }

  bool becomes(const std::string& expression, std::chrono::milliseconds limit = 20s) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (timed("!!(" + expression + ")") == json(true)) return true;
      if (Clock::now() >= deadline) return false;
      // Nothing tells when an arbitrary expression comes true: ask again shortly.
      window::testing::wait_for([] { return false; }, 50ms);
    }
  }

  // Waits for something outside the page, asking the page between looks.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      timed("1");
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      window::testing::wait_for(done, 200ms);
    }
  }

  json value(const std::string& expression) { return timed(expression).value_or(json()); }
  void click(const std::string& selector) { window::testing::click(page(), selector); }

  // ---- the steps -------------------------------------------------------------------------------

  // Every notice the page shows, kept after it has faded.
  void keep_notices() {
    page().evaluate(
        "window.__seen = []; new MutationObserver(records => { for (const r of records) for (const n of r.addedNodes) "
        "if (n.nodeType === 1 && n.matches('[data-notify=\"container\"]')) window.__seen.push(n.textContent); })"
        ".observe(document.body, {childList: true, subtree: true});");
  }
  std::string seen_count(const std::string& text) {
    return "window.__seen.filter(t => t.includes(" + js(text) + ")).length";
  }
  bool seen(const std::string& text, int times = 1, std::chrono::milliseconds limit = 30s) {
    return becomes(seen_count(text) + " >= " + std::to_string(times), limit);
  }
  int times_seen(const std::string& text) { return value(seen_count(text)).get<int>(); }

  void arm(const std::vector<standin::Endpoint>& endpoints) {
    if (faulty()) standin::arm_fault(service(), fault_, endpoints);
  }

  std::size_t err_mark() const { return program_->errors().text().size(); }
  bool err_shows(std::size_t mark, const std::string& text) {
    return until([&] { return program_->errors().since(mark).find(text) != std::string::npos; }, 20s);
  }

  void choose(const std::string& select, const std::string& choice) {
    page().evaluate("(() => { const s = document.querySelector(" + js(select) + "); s.value = " + js(choice) +
                    "; s.dispatchEvent(new Event('change', {bubbles: true})); })()");
  }
  std::string options_of(const std::string& select) {
    return "document.querySelectorAll(" + js(select + " option") + ").length";
  }
  // The loading overlay is gone.
  static constexpr const char* no_overlay = "![...document.querySelectorAll('h3')].some(h => h.textContent.startsWith('Fetching'))";

  bool confirm(const std::string& text) {
    if (!becomes("Swal.isVisible() && document.querySelector('.swal2-html-container').textContent.includes(" +
                 js(text) + ")")) {
      return false;
    }
    page().evaluate("Swal.getConfirmButton().click()");
    return becomes("!document.querySelector('.swal2-container')");
  }

  json rows() { return value(shown_rows); }
  bool every_row_shows(const std::vector<std::string>& statuses, std::chrono::milliseconds limit = 30s) {
    return becomes("(rows => rows.length > 0 && rows.every(r => JSON.stringify(r.status) === " +
                       js(json(statuses).dump()) + "))(" + shown_rows + ")",
                   limit);
  }
  void click_in_row(const std::string& sid, const std::string& title) {
    page().evaluate("document.getElementById(" + js("bname_" + sid) + ").closest('tr').querySelector(" +
                    js("button[title='" + title + "']") + ").click()");
  }
  // The toggle shows its start title again once its loop has ended.
  void start_loop(const std::string& title) {
    ASSERT_TRUE(becomes("!!document.querySelector(" + js("#toolbar button[title='" + title + "']") + ")"));
    click("#toolbar button[title='" + title + "']");
  }

  void create_project_with_reference() {
    ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s));
    ASSERT_TRUE(becomes("typeof notify_close === 'function'"));
    keep_notices();
    arm({endpoint::classes, endpoint::assessment});
    std::size_t mark = err_mark();
    click("#main button[title='Create new project']");
    ASSERT_TRUE(window::testing::on_page(page(), "TabNew"));
    if (faulty()) {
      // The list that did not come leaves the select empty; Sync Information asks again.
      EXPECT_TRUE(err_shows(mark, "fetch_classes error: "));
      ASSERT_TRUE(becomes(std::string(no_overlay) + " && " + options_of("#f_class") + " === 1"));
      click("#main button[title='Sync Information']");
    }
    ASSERT_TRUE(becomes(options_of("#f_class") + " === 4"));
    mark = err_mark();
    choose("#f_class", "CLS_9E");
    if (faulty()) {
      EXPECT_TRUE(err_shows(mark, "fetch_assessment error: "));
      ASSERT_TRUE(becomes(std::string(no_overlay) + " && " + options_of("#f_ass") + " === 1"));
      choose("#f_class", "CLS_9E");
    }
    ASSERT_TRUE(becomes(options_of("#f_ass") + " === 4"));
    ASSERT_TRUE(becomes(no_overlay));
    choose("#f_ass", "ASS_102");
    click("#main button[title='Save reference']");
    ASSERT_TRUE(confirm("Want to proceed with this selection?"));
    ASSERT_TRUE(becomes("document.body.textContent.includes('No Student submissions yet.')"));

    click("#toolbar button[title='Add documents']");
    ASSERT_TRUE(becomes("document.querySelectorAll('#main tbody tr').length === 2"));
    EXPECT_TRUE(every_row_shows({"New File"}));
  }

  // A failed transfer or check warns and sends the same document again, without a click.
  void upload() {
    arm({endpoint::upload, endpoint::exist});
    const std::size_t mark = err_mark();
    start_loop("Batch upload files");
    if (faulty()) {
      EXPECT_TRUE(seen("Unexpected issue arise while uploading"));
    }
    if (fault_ == Fault::dropped_connection) {
      EXPECT_TRUE(err_shows(mark, "upload error: "));
      const standin::RecordedRequest dropped = service().requests_to(endpoint::upload).at(0);
      ASSERT_EQ(dropped.parts.size(), 2u);
      EXPECT_EQ(dropped.parts[0].size + dropped.parts[1].size, standin::request_bytes_before_drop)
          << "the connection was dropped while the document was sent";
    }
    ASSERT_TRUE(seen("All recent files have been uploaded", 1, 60s));
    EXPECT_TRUE(every_row_shows({"Uploaded File"}));
    EXPECT_GE(service().requests_to(endpoint::upload).size(), faulty() ? 3u : 2u);
  }

  // A failed call stops the loop; the teacher starts it again.
  void identify() {
    if (faulty()) {
      service().set_answers(endpoint::identify_name,
                            {standin::fault_answer(fault_, endpoint::identify_name), {.body = unsure_name}, {}});
    } else {
      service().set_answers(endpoint::identify_name, {{.body = unsure_name}, {}});
    }
    start_loop("Identify students");
    if (faulty()) {
      EXPECT_TRUE(seen("Unexpected issue arise while identifying"));
      ASSERT_TRUE(seen("Identification stopped"));
      EXPECT_TRUE(every_row_shows({"Uploaded File"})) << rows().dump();
      start_loop("Identify students");
    }
    ASSERT_TRUE(seen("All recent uploaded files have been identified", 1, 60s));
    EXPECT_TRUE(every_row_shows({"Name Identified File"}));
  }

  // The mark request fails, then the polling: each stops the loop with its notice.
  void mark() {
    arm({endpoint::mark, endpoint::check, endpoint::feedback("")});
    start_loop("Process queued entries");
    if (faulty()) {
      EXPECT_TRUE(seen("Network Error occured. Marking stopped."));
      ASSERT_TRUE(seen("Marking process stopped"));
      EXPECT_TRUE(every_row_shows({"Name Identified File"})) << rows().dump();
      start_loop("Process queued entries");
      EXPECT_TRUE(seen("Network error during polling: "));
      ASSERT_TRUE(seen("Marking process stopped", 2));
      EXPECT_TRUE(every_row_shows({"Name Identified File"})) << rows().dump();
      start_loop("Process queued entries");
    }
    ASSERT_TRUE(seen("All recent identified files have been marked", 1, 60s));
    EXPECT_TRUE(every_row_shows({"Marked Submission"}));
  }

  std::string editable_sid() {
    return value("(document.querySelector('#main tbody input[id^=\"name_\"]')?.id ?? '').slice(5)").get<std::string>();
  }

  // A failed saving shows nothing; the teacher saves again.
  void save_name(const std::string& sid) {
    page().evaluate("document.getElementById(" + js("name_" + sid) + ").value = " + js(corrected_name));
    arm({endpoint::save_name});
    for (int attempt = faulty() ? 0 : 1; attempt < 2; ++attempt) {
      const std::size_t mark = err_mark();
      const int saved_before = times_seen("Name saved and synced");
      page().evaluate("document.getElementById(" + js("bname_" + sid) + ").click()");
      ASSERT_TRUE(confirm("This will save the name"));
      if (attempt == 0) {
        EXPECT_TRUE(err_shows(mark, "fetch_save error: "));
        EXPECT_EQ(times_seen("Name saved and synced"), saved_before);
      }
    }
    ASSERT_TRUE(seen("Name saved and synced"));
    EXPECT_EQ(value("document.getElementById(" + js("name_" + sid) + ").value"), corrected_name);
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
      ASSERT_TRUE(confirm("This will mark this individual submission again"));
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
      click_in_row(sid, "Sync feedback data with Server");
      EXPECT_TRUE(err_shows(mark, fault_ == Fault::dropped_connection ? "fetch_feedback error: "
                                                                       : "Failed to parse JSON into dynamic value"));
      EXPECT_EQ(times_seen("Entry data synced from server"), 0);
      EXPECT_EQ(rows(), before);
    }
    click_in_row(sid, "Sync feedback data with Server");
    ASSERT_TRUE(seen("Entry data synced from server"));
  }

  // The row goes whatever the service answers.
  void remove(const std::string& sid) {
    arm({endpoint::remove_submission});
    click_in_row(sid, "Remove this Entry");
    ASSERT_TRUE(confirm("This will delete the item"));
    ASSERT_TRUE(becomes("!document.getElementById(" + js("bname_" + sid) + ")"));
    EXPECT_TRUE(until([&] { return !service().requests_to(endpoint::remove_submission).empty(); }, 10s));
  }

  // Saves and keeps the rows the table showed then.
  void save() {
    saved_rows_ = rows();
    const std::size_t mark = program_->output().text().size();
    click("#toolbar button[title='Save project']");
    ASSERT_TRUE(until([&] { return program_->output().since(mark).find("Project Saved") != std::string::npos; }, 10s));
  }

  // The file, read by the store itself, holds what the table showed at the save; the documents
  // are as they were made.
  void expect_nothing_lost() {
    struct Reader : ProjectOpenView {
      void set_file_open(std::string) override {}
      void navigate_to(Route) override {}
    } reader;
    open_project_file((stdfs::path(program_->data_folder()) / (project_name + ".bvp")).string(), reader);
    const std::optional<ProjectFile> saved = APP_PROJECT.copy();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->submissions.size(), saved_rows_.size()) << saved_rows_.dump(1);
    for (std::size_t i = 0; i < saved_rows_.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      const ProjectEntries& row = saved->submissions[i];
      EXPECT_EQ(row.sid, saved_rows_[i]["sid"]);
      EXPECT_EQ(row.name, saved_rows_[i]["name"]);
      EXPECT_EQ(row.path, saved_rows_[i]["path"]);
      EXPECT_EQ(status_of(row), saved_rows_[i]["status"]);
    }
    for (const auto& [path, content] : documents_) {
      EXPECT_TRUE(file_text(path) == content) << path << " changed";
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
    return run_steps({[&] { create_project_with_reference(); }, [&] { upload(); }, [&] { identify(); }});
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
          const json shown = rows();
          ASSERT_EQ(shown.size(), 2u);
          remove(shown[0]["sid"] == sid ? shown[1]["sid"] : shown[0]["sid"]);
        },
        [&] { save(); },
    });
    if (!done) return;
    window::testing::save_page_screenshot(page(), "faults-" + GetParam().name, {.shows = "#main tbody tr"});
    expect_nothing_lost();
  }

  Fault fault_ = Fault::server_error;
  std::unique_ptr<window::testing::ProgramUnderTest> program_;
  std::map<std::string, std::string> documents_;
  json saved_rows_;
  std::chrono::milliseconds slowest_{0};
  int probes_ = 0;
};

TEST_P(Faults, TheTeachersJobGetsDone) {
  if (fault_ == Fault::unreachable_at_start) {
    // Start-up, the saved key's check and the login page's region all fail: the login page
    // stays, without its waiting overlay, for a login by hand.
    ASSERT_TRUE(window::testing::on_page(page(), "LoginForm", 30s));
    EXPECT_TRUE(program_->output().contains("after-detect-error"));
    EXPECT_TRUE(until([&] { return program_->errors().contains("check_key error: "); }, 10s));
    EXPECT_TRUE(becomes("!document.body.textContent.includes('Logging in, please wait...')"));
    EXPECT_TRUE(becomes("document.body.textContent.includes('GLOBAL')"));
    window::testing::save_page_screenshot(page(), "faults-unreachable-login");

    program_->start_service();
    prepare_service();
    click("#main button.btn-warning");
    ASSERT_TRUE(window::testing::dialog_open(page(), "OTP Login"));
    page().evaluate("document.getElementById('emailInput').value = 'teacher@example.org'; "
                    "Swal.getConfirmButton().click()");
    ASSERT_TRUE(window::testing::dialog_open(page(), "Enter OTP"));
    page().evaluate("document.getElementById('otpInput').value = '123456'; Swal.getConfirmButton().click()");
  }
  if (fault_ != Fault::marking_never_done) {
    do_the_job();
    return;
  }

  // Marking that never ends: the loop polls on, the page answers meanwhile, and Back ends the
  // polling.
  if (!identified_rows() || !run_steps({[&] { save(); }})) return;
  start_loop("Process queued entries");
  EXPECT_TRUE(until([&] { return service().requests_to(endpoint::check).size() >= 2; }, 30s));
  EXPECT_TRUE(every_row_shows({"Name Identified File"}));
  click("#toolbar button[title='Back']");
  ASSERT_TRUE(confirm("Want to go back to Main Menu?"));
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu"));
  const std::size_t polls = service().requests_to(endpoint::check).size();
  // A poll follows the one before ten seconds after its answer.
  EXPECT_FALSE(until([&] { return service().requests_to(endpoint::check).size() > polls; }, 12s))
      << "the polling went on after the page was left";
  expect_nothing_lost();
}

INSTANTIATE_TEST_SUITE_P(Kinds, Faults,
                         ::testing::Values(FaultKind{Fault::server_error, "ServerError"},
                                           FaultKind{Fault::html_error_page, "HtmlErrorPage"},
                                           FaultKind{Fault::truncated_json, "TruncatedJson"},
                                           FaultKind{Fault::dropped_connection, "DroppedConnection"},
                                           FaultKind{Fault::marking_never_done, "MarkingNeverDone"},
                                           FaultKind{Fault::unreachable_at_start, "UnreachableAtStart"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk
