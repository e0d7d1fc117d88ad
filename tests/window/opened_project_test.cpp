// A project opened from the list in the real window against the stand-in service: a Save never
// undoes a deletion whose answer comes in while it runs, and CREATE after it, or after a failed
// open, works on a new project while the files opened stay as they were. Each test starts the
// program, so each runs in a process of its own (see CMakeLists.txt).
#include "model/records.hpp"
#include "platform/json/read.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "store/project_file.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
namespace driver = window::testing;
namespace endpoint = standin::endpoint;

const std::string project_name = "Short story draft";
const std::string marked_sid = "SUB_5f60718293a4b5c6d7e8f90a1b2c3d4e";
const std::string uploaded_sid = "SUB_60718293a4b5c6d7e8f90a1b2c3d4e5f";

// A marked row, and an uploaded one whose deletion the service answers.
ProjectFile opened_project() {
  ProjectEntries marked = driver::project_row(marked_sid, "Amelia Hart", "/documents/amelia.docx");
  marked.is_uploaded = marked.is_marked = marked.is_name_saved = true;
  marked.score = 9;
  marked.data = R"({"overall":{"total_score":9}})";
  ProjectEntries uploaded = driver::project_row(uploaded_sid, "Noah Patel", "/documents/noah.docx");
  uploaded.is_uploaded = true;
  return ProjectFile{.is_ref_saved = true,
                     .name = project_name,
                     .class_name = "Year 10 History",
                     .id = "WORK_0a9b8c7d6e5f40312213a4b5c6d7e8f9",
                     .created_at = "1600000000",
                     .class_id = "CLASS_1a2b3c4d5e6f708192a3b4c5d6e7f809",
                     .submissions = {marked, uploaded}};
}

std::int64_t seconds_since_epoch() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class OpenedProject : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!driver::display_available()) GTEST_SKIP() << "no display";
    program_ = driver::ProgramUnderTest::start(
        {.asset_folder = {},
         .open_external = [](const std::string&) {},
         .on_refused = {},
         .page_console = true},
        [this](const driver::ProgramUnderTest& program) {
          folder_ = program.xdg_data_home() / "projects";
          std::filesystem::create_directories(folder_);
          store::save_project_file(folder_.string(), opened_project(), true, store::Notices{});
          driver::save_logged_in_settings(program, "ada.teacher@example.org", folder_);
        });
    ASSERT_TRUE(program_);
  }

  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }
  std::filesystem::path project_file(const std::string& name) const {
    return folder_ / (name + ".bvp");
  }
  std::string shown() { return driver::page_text(page()); }

  // From the menu: CREATE, a reference saved and the toolbar's Save; both saves write a new
  // project, with no rows and a creation time of its own, into the file of that name.
  void create_a_new_project(const std::string& screenshot,
                            const std::string& file_stem = "Persuasive letter") {
    const std::int64_t created_from = seconds_since_epoch();
    driver::open_new_project(page());
    if (HasFatalFailure()) return;
    driver::save_reference(page(), "CLS_9E", "ASS_101");
    if (HasFatalFailure()) return;
    // The notice names the file written.
    EXPECT_TRUE(driver::notice_shows(
        page(), "Project " + project_file(file_stem).string() + " saved successfully"))
        << shown();
    EXPECT_EQ(driver::rows_shown(page()).size(), 0u);
    driver::save_page_screenshot(page(), screenshot, {.shows = "#main .card-body"});

    const std::filesystem::path created = project_file(file_stem);
    auto expect_new = [&](const ProjectFile& project) {
      EXPECT_TRUE(project.submissions.empty()) << project.submissions.size() << " rows";
      EXPECT_GE(std::stoll(project.created_at), created_from) << project.created_at;
      EXPECT_EQ(project.class_id, "CLS_9E");
      EXPECT_EQ(project.id, "ASS_101");
    };
    const auto referenced = json::from_json<ProjectFile>(driver::file_text(created));
    ASSERT_TRUE(referenced) << "the reference's save writes plain JSON";
    expect_new(*referenced);

    driver::save_project(*program_);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(json::from_json<ProjectFile>(driver::file_text(created)))
        << "the toolbar's Save seals it";
    const std::optional<ProjectFile> sealed = driver::read_saved_project(created);
    ASSERT_TRUE(sealed);
    expect_new(*sealed);
    EXPECT_EQ(sealed->created_at, referenced->created_at);
  }

  std::unique_ptr<driver::ProgramUnderTest> program_;
  std::filesystem::path folder_;
};

TEST_F(OpenedProject, ADeletionAnsweredWhileSaveRunsStaysDeleted) {
  driver::open_project_from_list(page(), project_name);
  if (HasFatalFailure()) return;
  ASSERT_EQ(driver::rows_shown(page()).size(), 2u) << shown();
  program_->service().set_answer(endpoint::remove_submission, {.held_until = "deletion"});
  driver::click_in_row(page(), uploaded_sid, "Remove this Entry");
  ASSERT_TRUE(driver::confirm_dialog(page(), "This will delete the item")) << shown();
  ASSERT_TRUE(program_->service().wait_for_requests_to(endpoint::remove_submission, 1));

  // Save is held up right after it has taken the table's rows, as a slow disk holds it up, and
  // the service's answer comes in meanwhile: the deletion lands after Save and before the next
  // frame. The open project's read lock keeps Save from storing the rows until the answer is in.
  const std::size_t mark = program_->output().text().size();
  std::atomic<bool> holding = false;
  std::jthread answer_during_save([&] {
    store::APP_PROJECT.read([&](const ProjectFile&) {
      holding = true;
      const auto limit = std::chrono::steady_clock::now() + 10s;
      while (program_->output().since(mark).find("Init Saving entries") == std::string::npos &&
             std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
      }
      program_->service().release("deletion");
      // Time for the answer to reach the program's queue of work.
      std::this_thread::sleep_for(500ms);
    });
  });
  ASSERT_TRUE(driver::wait_for([&] { return holding.load(); }));
  driver::save_project(*program_);
  if (HasFatalFailure()) return;
  const std::optional<ProjectFile> saved_first =
      driver::read_saved_project(project_file(project_name));
  ASSERT_TRUE(saved_first);
  ASSERT_EQ(saved_first->submissions.size(), 2u) << "the Save came before the deletion";
  ASSERT_TRUE(driver::page_becomes(
      page(), "!document.getElementById(" + driver::js("bname_" + uploaded_sid) + ")"))
      << shown();

  // The next Save stores what the table holds, with the frame after the first one long past.
  driver::save_project(*program_);
  if (HasFatalFailure()) return;
  const nlohmann::json rows = driver::rows_shown(page());
  ASSERT_EQ(rows.size(), 1u) << rows.dump(1);
  EXPECT_EQ(rows[0]["name"], "Amelia Hart");
  const std::optional<ProjectFile> saved = driver::read_saved_project(project_file(project_name));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->submissions.size(), 1u);
  EXPECT_EQ(saved->submissions[0].sid, marked_sid);
  driver::save_page_screenshot(page(), "opened-project-row-deleted", {.shows = "#main table"});
}

TEST_F(OpenedProject, CreateAfterItWorksOnANewProjectAndLeavesItsFileAsItWas) {
  const std::string opened_file = driver::file_text(project_file(project_name));
  ASSERT_FALSE(opened_file.empty());
  driver::open_project_from_list(page(), project_name);
  if (HasFatalFailure()) return;
  driver::click(page(), "#toolbar button[title='Back']");
  ASSERT_TRUE(driver::confirm_dialog(page(), "Want to go back to Main Menu?")) << shown();

  create_a_new_project("opened-project-then-new");
  if (HasFatalFailure()) return;
  EXPECT_EQ(driver::file_text(project_file(project_name)), opened_file);
}

// A file that cannot be read as a project, opened from the list after the project with rows:
// the workspace works on a new project, and so does CREATE after it.
TEST_F(OpenedProject, CreateAfterAFailedOpenWorksOnANewProject) {
  const std::string opened_file = driver::file_text(project_file(project_name));
  driver::open_project_from_list(page(), project_name);
  if (HasFatalFailure()) return;
  driver::click(page(), "#toolbar button[title='Back']");
  ASSERT_TRUE(driver::confirm_dialog(page(), "Want to go back to Main Menu?")) << shown();
  const std::string broken = "\x8f\x03\xd1\x5a\xee\x41\x07\xc2\x9b\x6d\x30\xf4\x12\xa8";
  std::ofstream(project_file("Broken"), std::ios::binary) << broken;

  driver::open_listed_project(page(), "Broken");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(
      driver::page_becomes(page(), "document.querySelectorAll('#f_class option').length > 1"))
      << shown();
  EXPECT_TRUE(driver::notice_shows(
      page(), project_file("Broken").string() + " is damaged. The workspace shows a new project."))
      << shown();
  EXPECT_EQ(driver::rows_shown(page()).size(), 0u);
  driver::save_page_screenshot(page(), "failed-open", {.shows = "#f_class"});
  // With no reference saved, Back asks nothing.
  driver::click(page(), "#toolbar button[title='Back']");

  create_a_new_project("failed-open-then-new");
  if (HasFatalFailure()) return;
  EXPECT_EQ(driver::file_text(project_file(project_name)), opened_file);
  EXPECT_EQ(driver::file_text(project_file("Broken")), broken);
}

// Another class's project of the same title has its file at the name: the new project takes a
// name of its own, the other file stays as it was, and the project list shows both.
TEST_F(OpenedProject, CreateBesideAProjectOfTheSameTitleKeepsBothFiles) {
  ProjectFile other = opened_project();
  other.name = "Persuasive letter";
  other.class_name = "Year 10 English";
  store::save_project_file(folder_.string(), other, true, store::Notices{});
  const std::string other_file = driver::file_text(project_file("Persuasive letter"));

  create_a_new_project("same-title-new-project", "Persuasive letter (Year 9 English)");
  if (HasFatalFailure()) return;
  EXPECT_EQ(driver::file_text(project_file("Persuasive letter")), other_file);

  driver::click(page(), "#toolbar button[title='Back']");
  ASSERT_TRUE(driver::confirm_dialog(page(), "Want to go back to Main Menu?")) << shown();
  ASSERT_TRUE(driver::on_page(page(), "AppMenu")) << shown();
  driver::click(page(), "#main button[title='View existing projects']");
  ASSERT_TRUE(driver::page_becomes(
      page(),
      "JSON.stringify([...document.querySelectorAll('li.list-group-item')]"
      ".map(li => li.textContent).sort()) === " +
          driver::js(nlohmann::json(
                         {"Persuasive letter", "Persuasive letter (Year 9 English)", project_name})
                         .dump())))
      << shown();
  driver::save_page_screenshot(page(), "same-title-project-list", {.shows = "li.list-group-item"});
}

}  // namespace
}  // namespace tallisk
