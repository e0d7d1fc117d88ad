// A teacher's existing project, end to end in the real window against the stand-in service: the
// project list, opening the file, the table of rows in their different states, a name typed
// with real keys and saved, a submission marked again, synced and deleted, both exports, the
// project saved and opened again, and hostile names and paths shown as text only. The project's
// name holds a slash, as assessment titles do: its files carry a "-" there, the page the name.
#include "model/records.hpp"
#include "service/calls.hpp"
#include "store/project_file.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::csv_names_and_files;
using window::testing::file_text;
using window::testing::js;
using window::testing::project_row;
using window::testing::wait_for;
namespace endpoint = standin::endpoint;

const std::string project_name = "Year 9/10 essay";
const std::string file_stem = "Year 9-10 essay";
const std::string marked_sid = "SUB_0a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string editable_sid = "SUB_1b2c3d4e5f60718293a4b5c6d7e8f90a";
const std::string new_sid = "SUB_2c3d4e5f60718293a4b5c6d7e8f90a1b";
const std::string hostile_sid = "SUB_3d4e5f60718293a4b5c6d7e8f90a1b2c";
const std::string doomed_sid = "SUB_4e5f60718293a4b5c6d7e8f90a1b2c3d";
const std::string corrected_name = "Noah O'Brien-Patel";
// Every way out of a text, an attribute and a script string at once; either payload sets the flag.
const std::string hostile_text =
    R"(<img src=x onerror="window.__pwned=true">"'`${window.__pwned=true}</script>)"
    R"(<script>window.__pwned=true</script>)";
const std::string hostile_file =
    R"(<img src=x onerror="window.__pwned=true">"'`${window.__pwned=true}.docx)";

// The feedback the project file holds for a row marked earlier.
std::string earlier_feedback(int total) {
  return json{{"questions", json::array({{{"number", 1}, {"points", total}, {"max_points", 15}}})},
              {"overall", {{"total_score", total}}}}
      .dump();
}

// Marked with feedback, uploaded with a name to correct, new, hostile (marked, its name found by
// the service) and one more marked row to delete; every path a real document.
ProjectFile existing_project(const std::filesystem::path& documents) {
  auto document = [&](const std::filesystem::path& relative) {
    const std::filesystem::path path = documents / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "a student's essay\n";
    return path.string();
  };
  ProjectEntries marked = project_row(marked_sid, "Amelia Hart", document("amelia.docx"));
  marked.is_uploaded = marked.is_marked = marked.is_name_saved = true;
  marked.score = 7;
  marked.data = earlier_feedback(7);
  ProjectEntries editable = project_row(editable_sid, "Noah Patl", document("noah essay.pdf"));
  editable.is_uploaded = true;
  ProjectEntries fresh = project_row(new_sid, "", document("new/late submission.docx"));
  fresh.is_new = true;
  // A file name cannot hold "/", so the script's end tag lies in the folders above it.
  ProjectEntries hostile =
      project_row(hostile_sid, hostile_text, document(hostile_text + "/" + hostile_file));
  hostile.is_uploaded = hostile.is_marked = hostile.is_name_saved = hostile.is_auto_name = true;
  hostile.score = 3;
  hostile.data = earlier_feedback(3);
  ProjectEntries doomed = project_row(doomed_sid, "Isla Novak", document("isla.docx"));
  doomed.is_marked = doomed.is_name_saved = true;
  doomed.data = earlier_feedback(12);
  return ProjectFile{.is_ref_saved = true,
                     .name = project_name,
                     .class_name = "Year 9 English",
                     .id = "WORK_9f8e7d6c5b4a39281706f5e4d3c2b1a0",
                     .created_at = "1760000000",
                     .class_id = "CLASS_0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                     .submissions = {marked, editable, fresh, hostile, doomed}};
}

class Reopen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    program_ = window::testing::ProgramUnderTest::start(
        {.asset_folder = {},
         .open_external = [](const std::string&) {},
         .on_refused = {},
         .page_console = true},
        [this](const window::testing::ProgramUnderTest& program) {
          folder_ = program.xdg_data_home() / "projects";
          std::filesystem::create_directories(folder_);
          project_ = existing_project(program.xdg_data_home() / "documents");
          store::save_project_file(folder_.string(), project_, false, store::Notices{});
          window::testing::save_logged_in_settings(program, "ada.teacher@example.org", folder_);
        });
    ASSERT_TRUE(program_);
  }

  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }
  standin::StandinService& service() { return program_->service(); }
  bool page_becomes(const std::string& expression, std::chrono::milliseconds limit = 10s) {
    return window::testing::page_becomes(page(), expression, limit);
  }
  json value(const std::string& expression) {
    return window::testing::page_value(page(), expression);
  }
  void click(const std::string& selector) { window::testing::click(page(), selector); }
  void click_in_row(const std::string& sid, const std::string& title) {
    window::testing::click_in_row(page(), sid, title);
  }
  bool confirm(const std::string& text) { return window::testing::confirm_dialog(page(), text); }
  bool notice_shows(const std::string& text) { return window::testing::notice_shows(page(), text); }
  std::string shown_page() { return window::testing::page_text(page()); }

  void open_from_list() { window::testing::open_project_from_list(page(), file_stem); }

  std::unique_ptr<window::testing::ProgramUnderTest> program_;
  std::filesystem::path folder_;
  ProjectFile project_;
};

TEST_F(Reopen, AnExistingProjectOpensFromTheListItsRowActionsWorkAndItReopensAsSaved) {
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s)) << shown_page();
  ASSERT_TRUE(page_becomes("typeof notify_close === 'function'"));
  page().evaluate("window.__pwned = false");
  open_from_list();
  if (HasFatalFailure()) return;

  // ---- the badges and every row as saved ----------------------------------------------------
  EXPECT_TRUE(page_becomes("document.querySelector('#main').textContent.includes(" +
                           js(project_name) + ")"));
  EXPECT_TRUE(
      page_becomes("document.querySelector('#main').textContent.includes('Year 9 English')"));
  json rows = window::testing::rows_shown(page());
  ASSERT_EQ(rows.size(), 5u) << rows.dump(1);
  struct Expected {
    std::string name;
    bool editable;
    std::vector<std::string> status;
    std::vector<bool> disabled;
  };
  const Expected expected[] = {
      {"Amelia Hart",
       true,
       {"Uploaded File", "Marked Submission"},
       {false, false, false, false, false}},
      {"Noah Patl", true, {"Uploaded File"}, {false, false, true, true, true}},
      {"", false, {"New File"}, {false, false, true, true, true}},
      {hostile_text,
       false,
       {"Uploaded File", "Marked Submission"},
       {false, false, false, false, false}},
      {"Isla Novak", true, {"Marked Submission"}, {false, false, false, false, false}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const ProjectEntries& saved = project_.submissions[i];
    EXPECT_EQ(rows[i]["number"], std::to_string(i + 1));
    EXPECT_EQ(rows[i]["new_mark"], saved.is_new);
    EXPECT_EQ(rows[i]["name"], expected[i].name);
    EXPECT_EQ(rows[i]["editable"], expected[i].editable);
    EXPECT_EQ(rows[i]["status"], json(expected[i].status));
    EXPECT_EQ(rows[i]["disabled"], json(expected[i].disabled));
    EXPECT_EQ(rows[i]["title"], saved.path);
    EXPECT_EQ(rows[i]["file"], std::filesystem::path(saved.path).filename().string());
  }
  // The hostile text is in the cell as text, not as elements.
  EXPECT_EQ(
      value("document.querySelectorAll('#main tbody img:not([title]), #main tbody script').length"),
      0);
  window::testing::save_page_screenshot(page(), "reopen-table", {.shows = "#main table"});
  // Long names and paths stay inside the page: every file link can be seen and clicked.
  EXPECT_EQ(value("(() => { const right = document.querySelector('#main "
                  ".container').getBoundingClientRect().right;"
                  " return [...document.querySelectorAll('#main table, #main table tbody td > "
                  ".text-truncate')]"
                  ".filter(e => { const box = e.getBoundingClientRect();"
                  " return box.left >= right - 8 || box.right > right + 1; })"
                  ".map(e => e.outerHTML.slice(0, 80)); })()"),
            json::array());

  // ---- a name corrected with real keys ------------------------------------------------------
  // Without a window manager nothing gives our window the keyboard but us.
  ASSERT_TRUE(window::testing::run_command(
      {"xdotool", "windowfocus", "--sync", std::to_string(window::testing::toplevel_xid())}));
  const std::string name_input = "document.getElementById(" + js("name_" + editable_sid) + ")";
  ASSERT_TRUE(window::testing::type_over_field(page(), "#name_" + editable_sid, corrected_name, 5));
  EXPECT_TRUE(page_becomes(name_input + ".value === " + js(corrected_name)))
      << value(name_input + ".value");
  page().evaluate("document.getElementById(" + js("bname_" + editable_sid) + ").click()");
  ASSERT_TRUE(confirm("This will save the name"));
  ASSERT_TRUE(service().wait_for_requests_to(endpoint::save_name, 1));
  EXPECT_EQ(json::parse(service().requests_to(endpoint::save_name).at(0).body),
            (json{{"sub_id", editable_sid}, {"name", corrected_name}}));
  EXPECT_TRUE(notice_shows("Name saved and synced"));
  EXPECT_TRUE(page_becomes(name_input + ".value === " + js(corrected_name)));

  // ---- manual marking again, with a sync of another row while it runs ------------------------
  service().set_marking(standin::MarkingScenario::done_at_poll(1));
  service().set_answer(endpoint::check, {.held_until = "poll"});
  const std::string manual_button = "document.getElementById(" + js("bmanual_" + marked_sid) + ")";
  page().evaluate(manual_button + ".click()");
  ASSERT_TRUE(confirm("This will mark this individual submission again"));
  ASSERT_TRUE(service().wait_for_requests_to(endpoint::check, 1));
  EXPECT_TRUE(page_becomes(manual_button + ".disabled === true"));
  // The sync renders the rows again while the marking waits: the button must stay disabled.
  click_in_row(hostile_sid, "Sync feedback data with Server");
  EXPECT_TRUE(notice_shows("Entry data synced from server"));
  EXPECT_EQ(value(manual_button + ".disabled"), true);
  service().release("poll");
  EXPECT_TRUE(notice_shows("Submission Marked and feedback synced")) << shown_page();
  EXPECT_TRUE(page_becomes(manual_button + ".disabled === false"));
  EXPECT_EQ(service().requests_to(endpoint::mark).size(), 1u);

  // ---- delete one -----------------------------------------------------------------------------
  click_in_row(doomed_sid, "Remove this Entry");
  ASSERT_TRUE(confirm("This will delete the item"));
  ASSERT_TRUE(service().wait_for_requests_to(endpoint::remove_submission, 1));
  EXPECT_EQ(json::parse(service().requests_to(endpoint::remove_submission).at(0).body),
            (json{{"sub_id", doomed_sid}}));
  EXPECT_TRUE(page_becomes("!document.getElementById(" + js("bname_" + doomed_sid) + ")"));
  rows = window::testing::rows_shown(page());
  ASSERT_EQ(rows.size(), 4u) << rows.dump(1);

  // ---- exports against the table as shown
  // --------------------------------------------------------
  page().evaluate("notify_close()");
  // Two rows are not marked: each export says it left them out.
  click("#toolbar button[title='Export to JSON']");
  EXPECT_TRUE(notice_shows("JSON Exported with 2 of 4 rows: 2 rows are not marked yet."))
      << shown_page();
  click("#toolbar button[title='Export to CSV']");
  EXPECT_TRUE(notice_shows("CSV Exported with 2 of 4 rows: 2 rows are not marked yet."))
      << shown_page();
  // Only rows with feedback are in the results, in table order.
  std::vector<std::vector<std::string>> with_feedback;
  for (const json& shown : rows) {
    const bool marked = shown["status"].dump().find("Marked Submission") != std::string::npos;
    if (marked)
      with_feedback.push_back({shown["name"].get<std::string>(), shown["file"].get<std::string>()});
  }
  ASSERT_EQ(with_feedback.size(), 2u);
  const json exported = json::parse(file_text(folder_ / (file_stem + ".json")), nullptr, false);
  ASSERT_TRUE(exported.is_array()) << file_text(folder_ / (file_stem + ".json"));
  ASSERT_EQ(exported.size(), with_feedback.size());
  for (std::size_t i = 0; i < exported.size(); ++i) {
    EXPECT_EQ(exported[i]["name"], with_feedback[i][0]);
    EXPECT_EQ(std::filesystem::path(exported[i]["path"].get<std::string>()).filename().string(),
              with_feedback[i][1]);
  }
  EXPECT_EQ(exported[1]["overall"]["total_score"], 10) << "the synced feedback";
  EXPECT_EQ(csv_names_and_files(file_text(folder_ / (file_stem + ".csv"))), with_feedback);

  // ---- Help -----------------------------------------------------------------------------------
  click("#toolbar button[title='Help']");
  ASSERT_TRUE(
      page_becomes("Swal.isVisible() && document.querySelector('.swal2-html-container ol')"));
  window::testing::save_page_screenshot(page(), "reopen-help",
                                        {.shows = ".swal2-html-container ol"});
  page().evaluate("Swal.getConfirmButton().click()");
  ASSERT_TRUE(page_becomes("!document.querySelector('.swal2-container')"));

  // ---- save, then open the file again from the list
  // ----------------------------------------------
  page().evaluate("notify_close()");
  rows = window::testing::rows_shown(page());
  const std::size_t mark = program_->output().text().size();
  click("#toolbar button[title='Save project']");
  ASSERT_TRUE(wait_for(
      [&] { return program_->output().since(mark).find("Project Saved") != std::string::npos; },
      10s))
      << program_->output().since(mark);
  // The score and feedback, which the table does not show, are in the file.
  const std::optional<ProjectFile> saved =
      window::testing::read_saved_project(folder_ / (file_stem + ".bvp"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->submissions.size(), 4u);
  EXPECT_EQ(saved->submissions[3].sid, hostile_sid);
  EXPECT_EQ(saved->submissions[3].score, 10);
  EXPECT_EQ(json::parse(saved->submissions[3].data)["id"], service::feedback_id(hostile_sid));
  EXPECT_EQ(json::parse(saved->submissions[0].data)["id"], service::feedback_id(marked_sid));
  EXPECT_EQ(saved->submissions[1].name, corrected_name);

  click("#toolbar button[title='Back']");
  ASSERT_TRUE(confirm("Want to go back to Main Menu?"));
  open_from_list();
  if (HasFatalFailure()) return;
  EXPECT_EQ(window::testing::rows_shown(page()), rows);
  window::testing::save_page_screenshot(page(), "reopen-table-again", {.shows = "#main table"});

  click("#toolbar button[title='Back']");
  ASSERT_TRUE(confirm("Want to go back to Main Menu?"));
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu"));
  click("#main button[title='View existing projects']");
  ASSERT_TRUE(page_becomes("document.querySelectorAll('li.list-group-item').length === 1"));
  window::testing::save_page_screenshot(page(), "reopen-project-list",
                                        {.shows = "li.list-group-item"});
  EXPECT_EQ(value("window.__pwned"), false);
}

}  // namespace
}  // namespace tallisk
