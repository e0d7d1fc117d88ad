// A teacher's first project through the real window against the stand-in service: CREATE, a
// class and an assessment chosen and the reference saved, a folder of mixed documents added
// through a scripted folder picker, and upload, identify and mark run to their ends. The
// toolbar stays at the window's top and the progress panel at its bottom while a loop runs;
// what the user chose or typed survives the renders the loops cause.
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::click;
using window::testing::js;
using window::testing::page_value;
using window::testing::write_sized_file;

namespace stdfs = std::filesystem;

// What the folder picker chooses.
std::string picked_folder;

// The documents the program takes, in no particular order. The large one is sent in many pieces.
std::vector<std::string> make_documents(const stdfs::path& folder, const stdfs::path& outside) {
  const std::vector<stdfs::path> accepted = {folder / "ada-essay.pdf",
                                             folder / "nested" / "ben-letter.DOCX",
                                             folder / "nested" / "deeper" / "cleo-notes.txt"};
  write_sized_file(accepted[0], 6 * 1024 * 1024);
  write_sized_file(accepted[1], 20 * 1024);
  write_sized_file(accepted[2], 2 * 1024);
  // What it leaves: one byte too large, extensions it does not take, and links, to a document
  // and to a folder of documents, both outside the picked folder.
  write_sized_file(folder / "too-large.pdf", 20971521);
  write_sized_file(folder / "photo.jpeg", 1024);
  write_sized_file(folder / "nested" / "old-draft.doc", 1024);
  write_sized_file(folder / "README", 64);
  write_sized_file(outside / "linked.pdf", 1024);
  write_sized_file(outside / "linked-folder" / "inside.pdf", 1024);
  stdfs::create_symlink(outside / "linked.pdf", folder / "link-to-essay.pdf");
  stdfs::create_directory_symlink(outside / "linked-folder", folder / "nested" / "linked-folder");

  std::vector<std::string> paths;
  for (const stdfs::path& path : accepted) paths.push_back(path.string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The first submission the service identifies gets a name it is not sure of, so the row keeps
// its name field; the second answer waits until the test lets it go.
const std::string unsure_name =
    R"({"code":0,"message":"Name found","result":"Sam Reyes","is_found":false})";
const std::string second_identify = "second identify";
const std::string first_upload = "first upload";

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    program_ = window::testing::ProgramUnderTest::start(
        window::testing::with_folder_picker(picked_folder),
        [this](const window::testing::ProgramUnderTest& program) {
          picked_folder = (program.xdg_data_home() / "class-9e").string();
          accepted_ = make_documents(picked_folder, program.xdg_data_home() / "elsewhere");
          window::testing::save_logged_in_settings(program, "teacher@example.org");
        });
    ASSERT_TRUE(program_);
    standin::StandinService& service = program_->service();
    service.set_marking(standin::MarkingScenario::done_at_poll(1));
    service.set_answers(standin::endpoint::upload, {{.held_until = first_upload}, {}});
    service.set_answers(standin::endpoint::identify_name,
                        {{.body = unsure_name}, {.held_until = second_identify}, {}});
  }

  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }
  bool becomes(const std::string& expression, std::chrono::milliseconds limit = 20s) {
    return window::testing::page_becomes(page(), expression, limit);
  }
  void choose(const std::string& select, const std::string& value) {
    window::testing::choose_option(page(), select, value);
  }
  std::string value_of(const std::string& selector) {
    return window::testing::value_of(page(), selector);
  }
  bool notice_shows(const std::string& text, std::chrono::milliseconds limit = 20s) {
    return window::testing::notice_shows(page(), text, limit);
  }
  std::vector<std::string> row_paths() { return window::testing::row_paths(page()); }
  void expect_every_row_shows(const std::string& statuses, std::chrono::milliseconds limit = 20s) {
    window::testing::expect_every_row_shows(page(), accepted_.size(), statuses, limit);
  }

  // The toolbar starts at the window's top and covers none of these.
  void expect_toolbar_clear_of(const std::vector<std::string>& selectors) {
    std::string list = "[";
    for (const std::string& selector : selectors) list += js(selector) + ",";
    list += "]";
    const json seen = page_value(
        page(),
        "(() => { const bar = document.querySelector('#toolbar .toolbar').getBoundingClientRect(); "
        "return {top: bar.top, bottom: bar.bottom, content: " +
            list +
            ".map(s => { "
            "const e = document.querySelector(s); if (!e) return {s, missing: true}; "
            "const r = e.getBoundingClientRect(); return {s, top: r.top, height: r.height}; })}; "
            "})()");
    EXPECT_NEAR(seen["top"].get<double>(), 0.0, 1.0) << seen.dump();
    for (const json& content : seen["content"]) {
      ASSERT_FALSE(content.contains("missing")) << content["s"] << " finds nothing";
      EXPECT_GT(content["height"].get<double>(), 0.0) << content.dump();
      EXPECT_GE(content["top"].get<double>(), seen["bottom"].get<double>())
          << "covered: " << seen.dump();
    }
  }

  std::unique_ptr<window::testing::ProgramUnderTest> program_;
  std::vector<std::string> accepted_;
};

TEST_F(Workspace, CreateAProjectAddDocumentsAndRunTheThreeStepsToTheirEnds) {
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s));
  ASSERT_TRUE(becomes("typeof notify_close === 'function'"));
  click(page(), "#main button[title='Create new project']");
  ASSERT_TRUE(window::testing::on_page(page(), "TabNew"));

  // The reference: a class, its assessment, SAVE and the confirmation.
  ASSERT_TRUE(becomes("document.querySelectorAll('#f_class option').length === 4"));
  expect_toolbar_clear_of({"#main h3", "#f_class"});
  choose("#f_class", "CLS_9E");
  ASSERT_TRUE(becomes("document.querySelectorAll('#f_ass option').length === 4"));
  ASSERT_TRUE(becomes("!document.body.textContent.includes('Fetching assessments')"));
  EXPECT_EQ(value_of("#f_class"), "CLS_9E")
      << "the class select lost its choice when the assessments arrived";
  choose("#f_ass", "ASS_102");
  EXPECT_EQ(value_of("#f_ass"), "ASS_102");
  EXPECT_EQ(value_of("#f_class"), "CLS_9E");

  // Through no class to one whose list lacks that assessment: the select shows none, and SAVE
  // asks for one rather than binding the class to the other class's assessment.
  program_->service().set_answers(
      standin::endpoint::assessment,
      {{.body = R"({"code":0,"result":[{"id":"ASS_201","title":"Tudor sources"}]})"}, {}});
  choose("#f_class", "-1");
  ASSERT_TRUE(becomes("!document.querySelector('#f_ass')"));
  choose("#f_class", "CLS_10H");
  ASSERT_TRUE(
      becomes("document.querySelectorAll('#f_ass option').length === 2 && "
              "!document.body.textContent.includes('Fetching assessments')"));
  EXPECT_EQ(value_of("#f_ass"), "-1");
  click(page(), "#main button[title='Save reference']");
  EXPECT_TRUE(notice_shows("Pick an assessment first."));
  EXPECT_EQ(page_value(page(), "!!document.querySelector('.swal2-container')"), false);
  window::testing::save_page_screenshot(page(), "workspace-assessment-cleared",
                                        {.shows = "#f_ass", .without_notices = false});
  const auto choose_first_class_again = [&] {
    choose("#f_class", "CLS_9E");
    ASSERT_TRUE(
        becomes("document.querySelectorAll('#f_ass option').length === 4 && "
                "!document.body.textContent.includes('Fetching assessments')"));
    choose("#f_ass", "ASS_102");
  };
  ASSERT_NO_FATAL_FAILURE(choose_first_class_again());

  // Another class whose list fails to load: the first class's list and its choice go, and the
  // page says so.
  page().evaluate("notify_close()");
  ASSERT_TRUE(becomes("!document.querySelector('[data-notify=\"container\"]')"));
  program_->service().set_answers(standin::endpoint::assessment,
                                  {{.status = 500, .body = "Internal Server Error"}, {}});
  choose("#f_class", "CLS_10H");
  ASSERT_TRUE(
      becomes("document.querySelectorAll('#f_ass option').length === 1 && "
              "!document.body.textContent.includes('Fetching assessments')"));
  EXPECT_EQ(value_of("#f_ass"), "-1");
  EXPECT_TRUE(
      notice_shows("The assessments of the chosen class could not be loaded. "
                   "Press Sync Information and choose the class again."));
  click(page(), "#main button[title='Save reference']");
  EXPECT_TRUE(notice_shows("Pick an assessment first."));
  EXPECT_EQ(page_value(page(), "!!document.querySelector('.swal2-container')"), false);
  window::testing::save_page_screenshot(page(), "workspace-assessments-not-loaded",
                                        {.shows = "#f_ass", .without_notices = false});
  ASSERT_NO_FATAL_FAILURE(choose_first_class_again());
  click(page(), "#main button[title='Save reference']");
  ASSERT_TRUE(window::testing::dialog_open(page(), "Are you sure?"));
  page().evaluate("Swal.getConfirmButton().click()");
  ASSERT_TRUE(becomes("document.body.textContent.includes('No Student submissions yet.')"));
  EXPECT_TRUE(
      becomes("document.body.textContent.includes('Year 9 English') && "
              "document.body.textContent.includes('Poetry comparison')"));
  expect_toolbar_clear_of({"#main .mb-2.d-flex", "#main .badge.bg-primary"});

  // Adding: exactly the accepted documents become new rows.
  click(page(), "#toolbar button[title='Add documents']");
  ASSERT_TRUE(becomes("document.querySelectorAll('#main tbody tr').length > 0"));
  EXPECT_EQ(row_paths(), accepted_);
  expect_every_row_shows("New File");
  expect_toolbar_clear_of({"#main .mb-2.d-flex", "#main thead"});
  window::testing::save_page_screenshot(page(), "workspace-added", {.shows = "#main tbody tr"});

  // Upload: the first document waits for its answer, so the panel is seen with its name and bar,
  // at the bottom, while the toolbar stays at the top.
  click(page(), "#toolbar button[title='Batch upload files']");
  ASSERT_TRUE(
      becomes("!!document.querySelector('#progress_total .progress-bar') && "
              "document.querySelector('#progress_message').textContent.length > 0"));
  // The names stand on the panel's near-black: their colour must be light to be read.
  const json panel =
      page_value(page(),
                 "(() => { const r = "
                 "document.querySelector('#progress_total').parentElement.getBoundingClientRect(); "
                 "const c = getComputedStyle(document.querySelector('#progress_message')).color; "
                 "const [red, green, blue] = c.match(/[\\d.]+/g).map(Number); "
                 "return {top: r.top, bottom: r.bottom, height: innerHeight, color: c, "
                 "light: (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255}; })()");
  EXPECT_NEAR(panel["bottom"].get<double>(), panel["height"].get<double>(), 1.0) << panel.dump();
  EXPECT_GT(panel["bottom"].get<double>() - panel["top"].get<double>(), 0.0) << panel.dump();
  EXPECT_GT(panel["light"].get<double>(), 0.6)
      << "the panel's names are hard to read: " << panel.dump();
  expect_toolbar_clear_of({"#main .mb-2.d-flex", "#main thead"});
  window::testing::save_page_screenshot(
      page(), "workspace-uploading",
      {.shows = "#progress_total .progress-bar", .without_notices = false});
  program_->service().release(first_upload);
  EXPECT_TRUE(notice_shows("All recent files have been uploaded", 60s));
  EXPECT_TRUE(becomes("!document.querySelector('#progress_total')"));
  expect_every_row_shows("Uploaded File");
  EXPECT_EQ(program_->service().requests_to(standin::endpoint::upload).size(), accepted_.size());

  // Identify: the first row's name stays editable; text typed into it with real keys while the
  // loop goes on and the table renders again stays as typed.
  click(page(), "#toolbar button[title='Identify students']");
  ASSERT_TRUE(
      becomes("[...document.querySelectorAll('#main tbody tr:first-child img')].some(i => "
              "i.title === 'Name Identified File')"));
  const std::string first_sid =
      page_value(
          page(),
          "document.querySelector('#main tbody tr:first-child input[id^=\"name_\"]')?.id ?? ''")
          .get<std::string>();
  ASSERT_FALSE(first_sid.empty()) << "the first row shows no name field";
  const std::string name_field = "#" + first_sid;
  EXPECT_EQ(value_of(name_field), "Sam Reyes");
  const std::string typed = "Samuel O'Reyes-Park 9E";
  // Without a window manager nothing gives our window the keyboard but us.
  ASSERT_TRUE(window::testing::run_command(
      {"xdotool", "windowfocus", "--sync", std::to_string(window::testing::toplevel_xid())}));
  ASSERT_TRUE(window::testing::type_over_field(page(), name_field, typed, 25));
  EXPECT_TRUE(becomes("document.querySelector(" + js(name_field) + ").value === " + js(typed)))
      << value_of(name_field);
  program_->service().release(second_identify);
  EXPECT_TRUE(notice_shows("All recent uploaded files have been identified", 60s));
  EXPECT_TRUE(becomes("!document.querySelector('#progress_total')"));
  expect_every_row_shows("Name Identified File");
  EXPECT_EQ(value_of(name_field), typed) << "the identify loop's renders replaced what was typed";

  // Mark: every row marked, each pass polled once.
  window::testing::run_loop_to_end(page(), "Process queued entries",
                                   "All recent identified files have been marked");
  expect_every_row_shows("Marked Submission");
  EXPECT_EQ(program_->service().requests_to(standin::endpoint::mark).size(), accepted_.size());
  EXPECT_EQ(value_of(name_field), typed) << "the mark loop's renders replaced what was typed";
  EXPECT_TRUE(
      becomes("[...document.querySelectorAll('#main tbody button[title=\"View feedback\"]')]"
              ".every(b => !b.disabled)"));
  window::testing::save_page_screenshot(page(), "workspace-marked", {.shows = "#main tbody tr"});
}

}  // namespace
}  // namespace tallisk
