// A teacher's whole job in the real window against the stand-in service, from a first start
// without settings: the one-time-password login typed with real keys, the project folder chosen
// in the settings, a new project with its reference, a folder of thirty documents (and entries
// the program leaves out) uploaded, identified and marked, one name corrected, one submission
// marked again, one synced, one deleted, both exports read back, the project saved; then a
// restart, in a new process, that logs in by itself and reopens the project with every row as
// it was.
//
// Start-up sets process-wide values once per process, so the restarted program is this test
// executable again, run as a child on the same XDG data home, where it drives the second half.
#include "platform/fs/testing/temp_folder.hpp"
#include "service/calls.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
using window::testing::page_value;
namespace endpoint = standin::endpoint;
namespace stdfs = std::filesystem;

// Set for the restarted child: the data home the first program left.
constexpr const char* restarted_on = "TALLISK_WHOLE_JOB_RESTARTED_ON";
// The program's waits pass this much faster, so that thirty documents fit a test's time.
constexpr int hurry = 10;

const std::string user_email = "r.okafor+9e@example.org";
const std::string one_time_password = "731054";
const std::string project_name = "Poetry comparison";
const std::string corrected_name = "Samuel O'Reyes-Park";
// The first identification is not sure of its name, so that row keeps its name field.
const std::string unsure_name =
    R"({"code":0,"message":"Name found","result":"Sam Reyes","is_found":false})";
const std::string first_upload = "first upload";

// Thirty documents the program takes, in folders and with every accepted extension in either
// case, one of exactly the largest size; and what it leaves: one byte too large, extensions it
// does not take, a link to a document and one to a folder of documents, both outside.
std::vector<std::string> make_documents(const stdfs::path& folder, const stdfs::path& outside) {
  static const char* const students[] = {
      "ada",  "ben",  "cleo", "dev",  "eli",   "fay", "gus",  "hana", "ivan", "jude",
      "kemi", "liam", "mira", "nico", "omar",  "pia", "quin", "rosa", "sami", "tariq",
      "uma",  "vik",  "wren", "xena", "yusuf", "zoe", "amir", "bea",  "cato", "dina"};
  static const char* const extensions[] = {"pdf", "docx", "txt",  "png",
                                           "jpg", "PDF",  "Docx", "TXT"};
  static const char* const subfolders[] = {"", "week-1", "week-2/late"};
  std::vector<std::string> accepted;
  for (int i = 0; i < 30; ++i) {
    const stdfs::path path =
        folder / subfolders[i % 3] / (std::string(students[i]) + "-poem." + extensions[i % 8]);
    window::testing::write_sized_file(path, i == 7 ? 20971520 : 1024 + 97 * i);
    accepted.push_back(path.string());
  }
  window::testing::write_sized_file(folder / "week-2" / "too-large.pdf", 20971521);
  window::testing::write_sized_file(folder / "scan.jpeg", 1024);
  window::testing::write_sized_file(folder / "week-1" / "old-draft.doc", 1024);
  window::testing::write_sized_file(folder / "week-1" / "ada-poem.docx.bak", 1024);
  window::testing::write_sized_file(folder / "README", 64);
  window::testing::write_sized_file(outside / "linked.pdf", 1024);
  window::testing::write_sized_file(outside / "linked-folder" / "inside.pdf", 1024);
  stdfs::create_symlink(outside / "linked.pdf", folder / "link-to-poem.pdf");
  stdfs::create_directory_symlink(outside / "linked-folder", folder / "week-2" / "linked-folder");
  std::sort(accepted.begin(), accepted.end());
  return accepted;
}

// What the folder picker chooses when it is opened.
std::string picked_folder;

class WholeJob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    if (const char* home = std::getenv(restarted_on)) {
      data_home_ = home;
    } else {
      owned_data_home_.emplace("tallisk-job-");
      data_home_ = owned_data_home_->path();
    }
    projects_ = data_home_ / "projects";
    documents_ = data_home_ / "class-9e";
    program_ = window::testing::ProgramUnderTest::start(
        window::testing::with_folder_picker(picked_folder), {}, data_home_);
    ASSERT_TRUE(program_);
    clock_.emplace(hurry);
  }

  void TearDown() override {
    program_.reset();
    clock_.reset();
    owned_data_home_.reset();
  }

  window::Window& page() { return program_->page(); }
  standin::StandinService& service() { return program_->service(); }
  bool becomes(const std::string& expression, std::chrono::milliseconds limit = 20s) {
    return window::testing::page_becomes(page(), expression, limit);
  }
  bool notice_shows(const std::string& text) { return window::testing::notice_shows(page(), text); }
  std::string shown() { return window::testing::page_text(page()); }
  void screenshot(const std::string& name, window::testing::PaintedPage wait = {}) {
    window::testing::save_page_screenshot(page(), "job-" + name, wait);
  }
  // The sids of the rows, in table order.
  std::vector<std::string> row_sids() {
    return page_value(page(),
                      "[...document.querySelectorAll('#main tbody button[id^=\"bname_\"]')]"
                      ".map(b => b.id.slice(6))")
        .get<std::vector<std::string>>();
  }
  stdfs::path rows_before_restart() const { return data_home_ / "rows-before-restart.json"; }

  void first_half();
  void after_restart();

  stdfs::path data_home_;
  // None in the restarted process: it goes on in the folder of the first.
  std::optional<fs::testing::TempFolder> owned_data_home_;
  stdfs::path projects_;
  stdfs::path documents_;
  std::unique_ptr<window::testing::ProgramUnderTest> program_;
  std::optional<window::testing::HurriedClock> clock_;
};

void WholeJob::first_half() {
  // ---- first start: the login page, the one-time password typed -------------------------------
  ASSERT_TRUE(window::testing::on_page(page(), "LoginForm", 30s)) << shown();
  // No saved key: no waiting overlay, and nothing checked with the service.
  EXPECT_TRUE(
      becomes("!document.querySelector('#main [data-page] > div[style*=\"z-index: 99999\"]')"));
  EXPECT_TRUE(service().requests_to(endpoint::validate_key).empty());
  screenshot("login");
  window::testing::focus_program_window();
  window::testing::log_in_with_one_time_password(page(), user_email, one_time_password);
  if (HasFatalFailure()) return;
  ASSERT_EQ(service().requests_to(endpoint::get_otp).size(), 1u);
  EXPECT_EQ(service().requests_to(endpoint::get_otp)[0].field("email"), user_email);
  ASSERT_EQ(service().requests_to(endpoint::verify_otp).size(), 1u);
  EXPECT_EQ(service().requests_to(endpoint::verify_otp)[0].parts.at(1).text, one_time_password);
  EXPECT_TRUE(becomes("document.querySelectorAll('#main .news_link').length === 2"));
  screenshot("menu");

  // ---- the settings: the project folder chosen and saved ----------------------------------------
  stdfs::create_directories(projects_);
  picked_folder = projects_.string();
  window::testing::save_project_folder(page(), picked_folder);
  if (HasFatalFailure()) return;
  screenshot("settings", {.shows = "#project_folder", .without_notices = false});
  window::testing::click(page(), "#toolbar button[title='Back']");

  // ---- CREATE and the reference ---------------------------------------------------------------
  window::testing::open_new_project(page());
  if (HasFatalFailure()) return;
  screenshot("workspace-empty", {.shows = "#f_class"});
  window::testing::save_reference(page(), "CLS_9E", "ASS_102");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(
      becomes("document.body.textContent.includes('Year 9 English') && "
              "document.body.textContent.includes(" +
              js(project_name) + ")"));
  screenshot("reference-saved", {.shows = "#main .badge.bg-primary"});

  // ---- the documents --------------------------------------------------------------------------
  const std::vector<std::string> accepted = make_documents(documents_, data_home_ / "elsewhere");
  picked_folder = documents_.string();
  window::testing::add_documents(page(), accepted.size());
  if (HasFatalFailure()) return;
  EXPECT_EQ(window::testing::row_paths(page()), accepted);
  window::testing::expect_every_row_shows(page(), accepted.size(), "New File");
  screenshot("added", {.shows = "#main tbody tr"});

  // ---- upload, identify, mark -----------------------------------------------------------------
  service().set_answers(endpoint::upload, {{.held_until = first_upload}, {}});
  service().set_answers(endpoint::identify_name, {{.body = unsure_name}, {}});
  service().set_marking(standin::MarkingScenario::done_at_poll(1));
  window::testing::click(page(), "#toolbar button[title='Batch upload files']");
  ASSERT_TRUE(
      becomes("!!document.querySelector('#progress_total .progress-bar') && "
              "document.querySelector('#progress_message').textContent.length > 0"));
  // Without the start notice, which covers the toggle that turned red.
  page().evaluate("notify_close()");
  screenshot("uploading", {.shows = "#progress_total .progress-bar"});
  service().release(first_upload);
  EXPECT_TRUE(window::testing::notice_shows(page(), "All recent files have been uploaded", 90s));
  EXPECT_TRUE(becomes("!document.querySelector('#progress_total')"));
  window::testing::expect_every_row_shows(page(), accepted.size(), "Uploaded File");
  EXPECT_EQ(service().requests_to(endpoint::upload).size(), accepted.size());

  window::testing::run_loop_to_end(page(), "Identify students",
                                   "All recent uploaded files have been identified");
  window::testing::expect_every_row_shows(page(), accepted.size(), "Name Identified File");
  window::testing::run_loop_to_end(page(), "Process queued entries",
                                   "All recent identified files have been marked", 90s);
  window::testing::expect_every_row_shows(page(), accepted.size(), "Marked Submission");
  EXPECT_EQ(service().requests_to(endpoint::mark).size(), accepted.size());
  page().evaluate("notify_close()");
  screenshot("marked", {.shows = "#main tbody tr"});

  // ---- one name corrected with real keys --------------------------------------------------------
  const json editable =
      page_value(page(),
                 "[...document.querySelectorAll('#main tbody input[id^=\"name_\"]')]"
                 ".map(i => i.id.slice(5))");
  ASSERT_EQ(editable.size(), 1u) << "only the unsure name stays editable: " << editable.dump();
  const std::string unsure_sid = editable[0].get<std::string>();
  EXPECT_EQ(window::testing::value_of(page(), "#name_" + unsure_sid), "Sam Reyes");
  ASSERT_TRUE(window::testing::type_over_field(page(), "#name_" + unsure_sid, corrected_name, 5));
  EXPECT_TRUE(becomes("document.getElementById(" + js("name_" + unsure_sid) +
                      ").value === " + js(corrected_name)))
      << window::testing::value_of(page(), "#name_" + unsure_sid);
  page().evaluate("document.getElementById(" + js("bname_" + unsure_sid) + ").click()");
  ASSERT_TRUE(window::testing::confirm_dialog(page(), "This will save the name"));
  ASSERT_TRUE(service().wait_for_requests_to(endpoint::save_name, 1));
  EXPECT_TRUE(notice_shows("Name saved and synced"));
  ASSERT_EQ(service().requests_to(endpoint::save_name).size(), 1u);
  EXPECT_EQ(json::parse(service().requests_to(endpoint::save_name)[0].body),
            (json{{"sub_id", unsure_sid}, {"name", corrected_name}}));

  // ---- one marked again, one synced, one deleted
  // ---------------------------------------------------
  std::vector<std::string> in_order = row_sids();
  ASSERT_EQ(in_order.size(), accepted.size());
  std::vector<std::string> sids = in_order;
  std::erase(sids, unsure_sid);
  const std::string again_sid = sids[0];
  const std::string synced_sid = sids[1];
  const std::string deleted_sid = sids.back();
  const std::string manual_button = "document.getElementById(" + js("bmanual_" + again_sid) + ")";
  page().evaluate(manual_button + ".click()");
  ASSERT_TRUE(
      window::testing::confirm_dialog(page(), "This will mark this individual submission again"));
  EXPECT_TRUE(notice_shows("Submission Marked and feedback synced")) << shown();
  EXPECT_TRUE(becomes(manual_button + ".disabled === false"));
  EXPECT_EQ(service().requests_to(endpoint::mark).size(), accepted.size() + 1);
  EXPECT_EQ(json::parse(service().requests_to(endpoint::mark).back().body),
            (json{{"sub_id", again_sid}}));

  const standin::Endpoint synced_feedback = endpoint::feedback(service::feedback_id(synced_sid));
  const std::size_t fetched_before = service().requests_to(synced_feedback).size();
  window::testing::click_in_row(page(), synced_sid, "Sync feedback data with Server");
  EXPECT_TRUE(notice_shows("Entry data synced from server"));
  EXPECT_EQ(service().requests_to(synced_feedback).size(), fetched_before + 1);

  window::testing::click_in_row(page(), deleted_sid, "Remove this Entry");
  ASSERT_TRUE(window::testing::confirm_dialog(page(), "This will delete the item"));
  ASSERT_TRUE(service().wait_for_requests_to(endpoint::remove_submission, 1));
  EXPECT_EQ(json::parse(service().requests_to(endpoint::remove_submission)[0].body),
            (json{{"sub_id", deleted_sid}}));
  EXPECT_TRUE(becomes("!document.getElementById(" + js("bname_" + deleted_sid) + ")"));

  const json rows = window::testing::rows_shown(page());
  ASSERT_EQ(rows.size(), accepted.size() - 1) << rows.dump(1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(rows[i]["number"], std::to_string(i + 1));
    EXPECT_EQ(rows[i]["status"], json({"Marked Submission"}));
    // A name the service was sure of is final: its save button is disabled, its text not a field.
    const bool editable = rows[i]["editable"].get<bool>();
    EXPECT_EQ(rows[i]["disabled"], json({!editable, false, false, false, false}));
    EXPECT_EQ(editable, rows[i]["name"] == corrected_name) << rows[i].dump();
    EXPECT_EQ(rows[i]["row_class"], "");
    EXPECT_NE(rows[i]["name"], "");
  }
  std::erase(in_order, deleted_sid);
  EXPECT_EQ(row_sids(), in_order) << "a row besides the deleted one went, or the order changed";

  // ---- exports against the rows shown -----------------------------------------------------------
  page().evaluate("notify_close()");
  window::testing::click(page(), "#toolbar button[title='Export to JSON']");
  EXPECT_TRUE(notice_shows("JSON Exported successfully"));
  window::testing::click(page(), "#toolbar button[title='Export to CSV']");
  EXPECT_TRUE(notice_shows("CSV Exported successfully"));
  std::vector<std::vector<std::string>> names_and_files;
  for (const json& row : rows) names_and_files.push_back({row["name"], row["file"]});
  const std::string exported_text =
      window::testing::file_text(projects_ / (project_name + ".json"));
  const json exported = json::parse(exported_text, nullptr, false);
  ASSERT_TRUE(exported.is_array()) << exported_text;
  ASSERT_EQ(exported.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("exported " + std::to_string(i + 1));
    EXPECT_EQ(exported[i]["name"], rows[i]["name"]);
    EXPECT_EQ(exported[i]["path"], rows[i]["title"]);
    EXPECT_EQ(exported[i]["overall"]["total_score"], 10);
  }
  EXPECT_EQ(window::testing::csv_names_and_files(
                window::testing::file_text(projects_ / (project_name + ".csv"))),
            names_and_files);

  // ---- saved, then the program ends
  // ------------------------------------------------------------------
  window::testing::save_project(*program_);
  if (HasFatalFailure()) return;
  const std::optional<ProjectFile> saved =
      window::testing::read_saved_project(projects_ / (project_name + ".bvp"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->submissions.size(), rows.size());
  for (const ProjectEntries& entry : saved->submissions) {
    EXPECT_TRUE(entry.is_marked && entry.is_name_saved && !entry.is_processing) << entry.sid;
    EXPECT_NE(entry.sid, deleted_sid);
    if (entry.sid == unsure_sid) {
      EXPECT_EQ(entry.name, corrected_name);
    }
  }
  std::ofstream(rows_before_restart()) << rows.dump();
}

void WholeJob::after_restart() {
  // ---- the saved key logs in by itself: no login typed
  // -------------------------------------------
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s)) << shown();
  EXPECT_TRUE(program_->output().contains("Auto login SET from saved config"))
      << program_->output().text();
  EXPECT_EQ(service().requests_to(endpoint::validate_key).size(), 1u);
  EXPECT_TRUE(service().requests_to(endpoint::get_otp).empty());
  EXPECT_TRUE(service().requests_to(endpoint::verify_otp).empty());

  // The settings kept the folder chosen before.
  window::testing::click(page(), "#main button[title='Application configuration']");
  ASSERT_TRUE(window::testing::on_page(page(), "TabConfig")) << shown();
  EXPECT_EQ(window::testing::value_of(page(), "#project_folder"), projects_.string());
  EXPECT_EQ(window::testing::value_of(page(), "#user_email"), user_email);
  window::testing::click(page(), "#toolbar button[title='Back']");
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu")) << shown();

  // ---- VIEW, and the project as it was
  // --------------------------------------------------------------
  window::testing::click(page(), "#main button[title='View existing projects']");
  ASSERT_TRUE(window::testing::on_page(page(), "TabEdit")) << shown();
  ASSERT_TRUE(becomes("document.querySelectorAll('li.list-group-item').length === 1")) << shown();
  screenshot("list", {.shows = "li.list-group-item"});
  window::testing::click(page(), "#toolbar button[title='Back']");
  window::testing::open_project_from_list(page(), project_name);
  if (HasFatalFailure()) return;
  const json before =
      json::parse(window::testing::file_text(rows_before_restart()), nullptr, false);
  ASSERT_TRUE(before.is_array());
  EXPECT_TRUE(becomes("document.querySelectorAll('#main tbody tr').length === " +
                      std::to_string(before.size())));
  const json after = window::testing::rows_shown(page());
  EXPECT_EQ(after, before) << "after the restart: " << after.dump(1);
  screenshot("reopened", {.shows = "#main tbody tr"});
}

TEST_F(WholeJob, ATeacherMarksAFolderOfDocumentsAndFindsTheProjectAsSavedAfterARestart) {
  if (std::getenv(restarted_on) != nullptr) {
    after_restart();
    return;
  }
  first_half();
  if (HasFatalFailure()) return;
  // The first program ends as a teacher's would, then a new process starts on its data.
  program_.reset();
  clock_.reset();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  setenv(restarted_on, data_home_.c_str(), 1);
  const bool restarted_passed = window::testing::run_command(
      {stdfs::read_symlink("/proc/self/exe").string(),
       std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
      120s);
  unsetenv(restarted_on);
  EXPECT_TRUE(restarted_passed) << "the restarted program's half failed: see its output above";
}

}  // namespace
}  // namespace tallisk
