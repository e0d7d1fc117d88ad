/*
 * Tests the toolbar actions by mounting them on a test page under a router. The fixture owns the
 * workspace's cells and exposes them through file-level pointers, while notices, log lines and
 * page script runs are recorded. Each test sets the cells, the configured project folder and the
 * process-wide open project, clicks a button by id and flushes. It then checks notices, logs,
 * files in a temporary folder and projects reopened from disk. Since the open project cannot be
 * removed once made, SetUp resets it to "Essay" when one exists, and only the first test can see
 * none.
 */
#include "view/workspace/project_actions.hpp"

#include "bridge/bridge_script.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/fifo.hpp"
#include "platform/fs/testing/modes.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/exports.hpp"
#include "store/project_file.hpp"
#include "store/testing/recorded_notices.hpp"
#include "view/project_list.hpp"
#include "view/workspace/help_texts.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;
using workspace::Entries;
using workspace::EntriesCell;
namespace fs = std::filesystem;

using store::testing::Notice;

// The workspace's cells, held by the test, and the toolbar's five buttons.
struct Cells {
  ui::Signal<SigRefSaved> ref_saved;
  EntriesCell entries;
  ProjectFileCell project_file;
};
// Workspace and Root are plain functions without captures, so they reach the fixture's members
// through these pointers, set in SetUp and cleared in TearDown.
Cells* cells = nullptr;
std::vector<Notice>* notices = nullptr;

ui::Element Workspace() {
  // Providing the three cells as context is what lets each handler's use_context find them.
  ui::provide_context(cells->ref_saved);
  ui::provide_context(cells->entries);
  ui::provide_context(cells->project_file);
  return ui::div(ui::button("Back").id("back").on_click(on_back),
                 ui::button("Save project").id("save").on_click(on_save_project),
                 ui::button("Export to JSON").id("json").on_click(on_export_json),
                 ui::button("Export to CSV").id("csv").on_click(on_export_csv),
                 ui::button("Help").id("help").on_click(on_help))
      .attr("data-page", "TabNew");
}

ui::Element Root() {
  // Every notice the page raises lands in the fixture's vector as a kind and text pair.
  ui::provide_context(store::testing::recorded_notices(*notices));
  return ui::router(
      [](Route route) -> ui::Element {
        if (route == Route::TabNew) return ui::component(Workspace);
        // Any other route renders a marker div carrying its path, so a test can tell the workspace
        // was left.
        return ui::div().attr("data-page", std::string(route_path(route)));
      },
      Route::TabNew);
}

std::string read_file(const fs::path& path) {
  // Binary mode compares bytes exactly as written; a missing file reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

ProjectEntries submission(std::string name, std::string path, std::string data) {
  ProjectEntries entry;
  // id and sid are built from name before it is moved into entry.name.
  entry.id = "ATT_" + name;
  entry.sid = "SUB_" + name;
  entry.name = std::move(name);
  entry.path = std::move(path);
  entry.data = std::move(data);
  return entry;
}

// Two questions worth 3 and 2 points, which the exports total to 5.
const std::string feedback = R"({"overall": {}, "questions": [{"points": 3}, {"points": 2}]})";

ProjectFile project_named(std::string name) {
  // No submissions and an unsaved reference; save tests compare the project against this plus the
  // table.
  return ProjectFile{.is_ref_saved = false,
                     .name = std::move(name),
                     .class_name = "7B",
                     .id = "ASS_1",
                     .created_at = "1700000000",
                     .class_id = "CLS_1",
                     .submissions = {}};
}

class ProjectActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The address and the script host must be provided before the page is built around these
    // fakes.
    fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
    cells = &cells_;
    notices = &notices_;
    // Every test starts with the project folder set to its own temporary folder.
    set_folder(folder_.string());
    // Replaced only when one exists, so the first saving test can still find no project.
    if (store::APP_PROJECT.exists()) store::APP_PROJECT.replace(project_named("Essay"));
    fakes.provide<window::ScriptHost*>(&host);
    // Built last, because Root and Workspace read the pointers and fakes set above.
    page_.emplace(fakes.around(Root));
  }
  void TearDown() override {
    // The page goes first, while the pointers it reads still point at live members.
    page_.reset();
    cells = nullptr;
    notices = nullptr;
  }

  static void set_folder(std::string folder) {
    // The whole configuration is replaced, so the folder is the only setting it holds.
    AppConfig settings;
    settings.project_folder = std::move(folder);
    store::APP_CONFIG.replace(settings);
  }

  void click(const char* button) {
    // Clearing the log and notices first leaves each click's checks seeing only its own output.
    log.clear();
    notices_.clear();
    page_->click(button);
    page_->flush();
  }

  // Both exports, each failing at its write with its line and notice for `reason`.
  void export_both_failing_at_the_write(const std::string& reason) {
    // Both formats log the reason, but only the CSV notice repeats it.
    click("#json");
    EXPECT_EQ(log.err(), "Error writing JSON file: " + reason + "\n");
    EXPECT_THAT(notices_, ElementsAre(Pair("error", "Error writing JSON file")));
    click("#csv");
    EXPECT_EQ(log.err(), "Error writing CSV file: " + reason + "\n");
    EXPECT_THAT(notices_, ElementsAre(Pair("error", "Error writing CSV file: " + reason)));
  }

  std::vector<std::string> page_runs() const {
    // Every run's script begins with the bridge script; cutting that prefix leaves the snippet a
    // handler sent.
    const std::size_t bridge = bridge::build_bridge_script().size();
    std::vector<std::string> snippets;
    for (const auto& run : host.runs) snippets.push_back(run->script.substr(bridge));
    return snippets;
  }

  ui::testing::Provided fakes;
  window::testing::FakeScriptHost host;
  log::LogCapture log;
  Cells cells_;
  std::vector<Notice> notices_;
  ::tallisk::fs::testing::TempFolder temp_{"project_actions_test-"};
  // temp_ is declared before folder_, so it exists when this reference binds to its path.
  const fs::path& folder_ = temp_.path();
  // Optional, so SetUp can build the page after the fakes and TearDown can destroy it first.
  std::optional<ui::testing::TestPage> page_;
};

// --- Saving -----------------------------------------------------------------------------------

// Runs first: the open project cannot be removed again once a test has made one.
TEST_F(ProjectActions, SavingWithoutAProjectWarnsAfterItsFirstLines) {
  // A project opened by an earlier test cannot be removed, so the no-project case can only run
  // first.
  if (store::APP_PROJECT.exists()) GTEST_SKIP() << "a project was opened earlier in this process";
  cells_.entries.set({submission("Ann", "/e/ann.docx", feedback)});
  click("#save");
  // Only the two lines before the existence check appear; the save never reaches "Before Extract".
  EXPECT_EQ(log.out(), "Init Saving entries\nModify values \"" + folder_.string() + "\"\n");
  EXPECT_THAT(notices_,
              ElementsAre(Pair("warning", "Can't get Project data lock. Failed to save.")));
  EXPECT_FALSE(cells_.ref_saved.peek().value);
  EXPECT_FALSE(store::APP_PROJECT.exists());
  // Leaves an open project for every test that runs after this one.
  store::APP_PROJECT.replace(project_named("Essay"));
}

// A view that ignores both calls, so open_project_file can load a file into APP_PROJECT without a
// page.
class OpenedView final : public store::ProjectOpenView {
 public:
  void set_file_open(std::string) override {}
  void navigate_to(Route) override {}
};

TEST_F(ProjectActions, SavingPutsTheTableIntoTheProjectAndWritesItSealed) {
  store::APP_PROJECT.replace(project_named("Essay"));
  for (const Entries& rows :
       {Entries{submission("Ann", "/e/ann.docx", feedback), submission("Bo", "/e/bo.docx", "")},
        Entries{}}) {
    SCOPED_TRACE(rows.size());
    cells_.ref_saved.set({false});
    cells_.entries.set(rows);
    click("#save");

    ProjectFile expected = project_named("Essay");
    expected.submissions = rows;
    EXPECT_EQ(store::APP_PROJECT.copy(), expected);
    EXPECT_TRUE(cells_.ref_saved.peek().value);
    EXPECT_THAT(notices_, ElementsAre(Pair("success", HasSubstr("saved successfully"))));
    const std::string out = log.out();
    const std::string lines[] = {
        "Init Saving entries\n", "Modify values \"" + folder_.string() + "\"\n", "Before Extract\n",
        "Extracting Project " + json::debug_text(expected) + "\n", "Project Saved\n"};
    // Only the start and the end are pinned, leaving room for whatever the store logs between
    // extracting and "Project Saved".
    EXPECT_THAT(out, StartsWith(lines[0] + lines[1] + lines[2] + lines[3]));
    EXPECT_THAT(out, ::testing::EndsWith(lines[4]));

    // Sealed, not plain JSON; reading it back gives the project with the table.
    const fs::path file = folder_ / "Essay.bvp";
    EXPECT_NE(read_file(file).front(), '{');
    // Swapping in another project first means a match after reopening can only come from the file.
    store::APP_PROJECT.replace(project_named("Other"));
    OpenedView view;
    store::open_project_file(file.string(), view, store::Notices{});
    EXPECT_EQ(store::APP_PROJECT.copy(), expected);
  }
}

TEST_F(ProjectActions, AFailedWriteStillMarksTheReferenceSaved) {
  // A regular file stands at the folder's path, so no file can be created inside it.
  const std::string blocked = (folder_ / "a file").string();
  std::ofstream(blocked) << "not a folder";
  set_folder(blocked);
  cells_.entries.set({submission("Ann", "/e/ann.docx", feedback)});
  click("#save");
  EXPECT_TRUE(cells_.ref_saved.peek().value);
  // The write fails, yet the flag, the final log line and the store's error log still appear.
  EXPECT_THAT(notices_, ElementsAre(Pair("warning", "Failed to write into temp file")));
  EXPECT_THAT(log.out(), ::testing::EndsWith("Project Saved\n"));
  EXPECT_THAT(log.err(), StartsWith("Error writing project file: "));
}

// --- Exports ----------------------------------------------------------------------------------

// Texts that must come through every layer unchanged.
const std::string odd_name = "Ann \"Al\" O'Neil, `x` ${y} </script>\nLee";
const std::string odd_path = "/e/<b>, \"q\" 'a'.docx";

TEST_F(ProjectActions, ExportsAreWrittenFromTheTableAsShown) {
  // The file name keeps these characters while the notice escapes them, as the HasSubstr check on
  // the notice shows.
  const std::string project = "Essay <1> \"q\" 'a' `b` ${c}";
  store::APP_PROJECT.replace(project_named(project));
  // Bo's data is not JSON, so only Ann's row is exported and the notice counts Bo as not marked.
  cells_.entries.set(
      {submission(odd_name, odd_path, feedback), submission("Bo", "/e/bo.docx", "not json")});

  click("#json");
  const fs::path json_file = folder_ / (project + ".json");
  const nlohmann::json written = nlohmann::json::parse(read_file(json_file));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].at("name"), odd_name);
  EXPECT_EQ(written[0].at("path"), odd_path);
  // 3 + 2 from the feedback's two questions.
  EXPECT_EQ(written[0].at("overall").at("total_score"), 5);
  EXPECT_THAT(notices_, ElementsAre(Pair("warning", "<b>" + store::notice_path(json_file.string()) +
                                                        "</b> JSON Exported with 1 of 2 rows: 1 "
                                                        "row is not marked yet.")));
  EXPECT_THAT(notices_[0].second, HasSubstr("Essay &lt;1&gt; &quot;q&quot;"));

  click("#csv");
  const fs::path csv_file = folder_ / (project + ".csv");
  // Fields holding commas, quotes or newlines are quoted with inner quotes doubled, and the
  // Filename column keeps only the path's last component.
  EXPECT_EQ(
      read_file(csv_file),
      "Name,Filename,q1,q2,Total Score\n"
      "\"Ann \"\"Al\"\" O'Neil, `x` ${y} </script>\nLee\",\"<b>, \"\"q\"\" 'a'.docx\",3,2,5\n");
  EXPECT_THAT(notices_, ElementsAre(Pair("warning", "<b>" + store::notice_path(csv_file.string()) +
                                                        "</b> CSV Exported with 1 of 2 rows: 1 "
                                                        "row is not marked yet.")));
  // Neither export saves the project or changes the table.
  EXPECT_TRUE(store::APP_PROJECT.copy()->submissions.empty());
  EXPECT_EQ(cells_.entries.peek().size(), 2u);
  EXPECT_FALSE(cells_.ref_saved.peek().value);
}

TEST_F(ProjectActions, ATableWithoutFeedbackExportsAnEmptyArrayAndTheHeader) {
  cells_.entries.set({submission("Ann", "/e/ann.docx", "")});
  click("#json");
  // With no usable feedback, the JSON is an empty array and the CSV has only the header, with no
  // question columns.
  EXPECT_EQ(nlohmann::json::parse(read_file(folder_ / "Essay.json")), nlohmann::json::array());
  click("#csv");
  EXPECT_EQ(read_file(folder_ / "Essay.csv"), "Name,Filename,Total Score\n");
  EXPECT_EQ(notices_.at(0).first, "warning");
}

// Rows an export leaves out are counted in its notice, by why: a marked row whose feedback has
// not arrived (Sync fetches it) or a row not marked yet. Only an export of every row succeeds.
TEST_F(ProjectActions, AnExportThatLeavesOutRowsSaysHowManyAndWhy) {
  const auto marked = [](std::string name, std::string data) {
    ProjectEntries row = submission(std::move(name), "/e/a.docx", std::move(data));
    // Marking both flags makes a row without usable feedback count as "no feedback yet" instead of
    // "not marked yet".
    row.is_marked = row.is_name_saved = true;
    return row;
  };
  struct Case {
    std::string label;
    Entries rows;
    std::optional<std::string> json_left, csv_left;  // the notice's end; none: a success
  };
  // The last case keeps a JSON array in the JSON export but leaves it out of the CSV, so the two
  // buttons' notices differ.
  const Case cases[] = {
      {"every row with its feedback",
       {marked("Ann", feedback), marked("Bo", feedback)},
       std::nullopt,
       std::nullopt},
      {"a marked row whose feedback failed",
       {marked("Ann", feedback), marked("Bo", "")},
       "with 1 of 2 rows: 1 row has no feedback yet (use Sync on it).",
       "with 1 of 2 rows: 1 row has no feedback yet (use Sync on it)."},
      {"error pages where the feedback should be",
       {marked("Ann", "Internal Server Error"), marked("Bo", "<html>502</html>"),
        marked("Cy", feedback)},
       "with 1 of 3 rows: 2 rows have no feedback yet (use Sync on them).",
       "with 1 of 3 rows: 2 rows have no feedback yet (use Sync on them)."},
      {"rows not marked and one without feedback",
       {submission("Ann", "/e/a.docx", ""), marked("Bo", R"({"questions": [)"),
        marked("Cy", feedback), submission("Di", "/e/d.docx", "")},
       "with 1 of 4 rows: 1 row has no feedback yet (use Sync on it), 2 rows are not marked yet.",
       "with 1 of 4 rows: 1 row has no feedback yet (use Sync on it), 2 rows are not marked yet."},
      {"a feedback that is JSON but no object",
       {marked("Ann", "[1, 2]")},
       std::nullopt,
       "with 0 of 1 rows: 1 row has no feedback yet (use Sync on it)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cells_.entries.set(c.rows);
    // Each case goes through both buttons, each with its own expected notice ending, or none for a
    // success.
    for (const auto& [button, what, extension, left] :
         {std::tuple{"#json", "JSON", "json", c.json_left},
          std::tuple{"#csv", "CSV", "csv", c.csv_left}}) {
      notices_.clear();
      click(button);
      const std::string file =
          "<b>" + store::notice_path((folder_ / ("Essay." + std::string(extension))).string()) +
          "</b> " + what;
      EXPECT_THAT(notices_, ElementsAre(left ? Pair("warning", file + " Exported " + *left)
                                             : Pair("success", file + " Exported successfully")))
          << button;
    }
  }
}

TEST_F(ProjectActions, AnEmptyTableIsNotExported) {
  for (const char* button : {"#json", "#csv"}) {
    click(button);
    EXPECT_THAT(notices_, ElementsAre(Pair("warning", "Don't have any data to export yet.")))
        << button;
    EXPECT_EQ(log.err(), "");
  }
  // Neither refusal created anything in the folder.
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(ProjectActions, ASecondExportReplacesTheFirst) {
  // The old content is longer than the new export, so any leftover bytes would show if the file
  // were not replaced whole.
  std::ofstream(folder_ / "Essay.csv") << std::string(500, 'x');
  // "{}" is feedback with no questions, giving a total of 0 and no question columns.
  cells_.entries.set({submission("Ann", "/e/ann.docx", "{}")});
  click("#csv");
  EXPECT_EQ(read_file(folder_ / "Essay.csv"), "Name,Filename,Total Score\nAnn,ann.docx,0\n");
}

// A project with a file of its own, the one it was opened from or its first save made, saves to
// it and exports beside it under its name, whatever the project's name would give; a project
// without one takes a file that nothing stood at, and keeps it.
TEST_F(ProjectActions, SavesAndExportsGoToTheProjectsOwnFile) {
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directories(elsewhere);
  // These stand at the names a new "Essay" would take; the final checks prove no case wrote over
  // them.
  std::ofstream(folder_ / "Essay.bvp") << "another project's file";
  std::ofstream(folder_ / "Essay.json") << "another project's export";
  cells_.entries.set({submission("Ann", "/e/ann.docx", feedback)});
  struct Case {
    std::string label;
    std::string own_file;  // before the clicks; empty: none yet
    fs::path bvp, json, csv;
  };
  // The third case has no own file and finds Essay.bvp taken, so it gets the name with the class
  // name 7B added.
  const Case cases[] = {
      {"opened from another folder under another name", (elsewhere / "Old title.BVP").string(),
       elsewhere / "Old title.BVP", elsewhere / "Old title.json", elsewhere / "Old title.csv"},
      {"opened from a file without an extension", (elsewhere / "Copied").string(),
       elsewhere / "Copied", elsewhere / "Copied.json", elsewhere / "Copied.csv"},
      {"new, where another project has its file", "", folder_ / "Essay (7B).bvp",
       folder_ / "Essay (7B).json", folder_ / "Essay (7B).csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cells_.project_file.set({c.own_file});
    const std::pair<const char*, const fs::path&> written[] = {
        {"#save", c.bvp}, {"#json", c.json}, {"#csv", c.csv}, {"#save", c.bvp}};
    for (const auto& [button, file] : written) {
      click(button);
      EXPECT_THAT(notices_,
                  ElementsAre(Pair("success",
                                   HasSubstr("<b>" + store::notice_path(file.string()) + "</b>"))))
          << button;
    }
    // After the clicks, the cell holds the project file's path in every case.
    EXPECT_EQ(cells_.project_file.peek().path, c.bvp.string());
    store::APP_PROJECT.replace(project_named("Other"));
    OpenedView view;
    store::open_project_file(c.bvp.string(), view, store::Notices{});
    EXPECT_EQ(store::APP_PROJECT.copy()->name, "Essay");
    EXPECT_TRUE(fs::exists(c.json));
    EXPECT_TRUE(fs::exists(c.csv));
    store::APP_PROJECT.replace(project_named("Essay"));
  }
  EXPECT_EQ(read_file(folder_ / "Essay.bvp"), "another project's file");
  EXPECT_EQ(read_file(folder_ / "Essay.json"), "another project's export");
}

TEST_F(ProjectActions, AnExportIntoAMissingFolderFailsWithTheWritesNotice) {
  const std::string missing = (folder_ / "gone").string();
  set_folder(missing);
  cells_.entries.set({submission("Ann", "/e/ann.docx", feedback)});
  // The text of the OS error that the store reports for a missing folder.
  const std::string reason = "No such file or directory (os error 2)";

  export_both_failing_at_the_write(reason);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(cells_.ref_saved.peek().value);
}

// What may stand at an export's name: whatever it is, the export is a new regular file of the
// owner's alone holding the whole document, and nothing is written into what stood there; only a
// folder, which a file cannot replace, fails the export.
TEST_F(ProjectActions, AnExportIsANewFileOfItsOwnWhateverStoodAtItsName) {
  // With the umask at 0, a resulting mode of 0600 can only come from the export itself.
  const ::tallisk::fs::testing::ScopedUmask permissive(0);
  enum class Standing { nothing, file, link, fifo, folder, others_file };
  struct Case {
    std::string label;
    Standing standing;
  };
  const Case cases[] = {
      {"nothing", Standing::nothing},
      {"an earlier export", Standing::file},
      {"a link to another file", Standing::link},
      {"a FIFO with a reader", Standing::fifo},
      {"a folder", Standing::folder},
      {"another user's file that all may write", Standing::others_file},
  };
  const Entries rows = {submission("Ann", "/e/ann.docx", feedback)};
  struct Export {
    const char* button;
    std::string extension;
    std::string what;
    std::string document;
  };
  const Export exports[] = {{"#json", "json", "JSON", *store::generate_export_json(rows).text},
                            {"#csv", "csv", "CSV", store::generate_csv(rows).text}};
  cells_.entries.set(rows);
  // Kept outside the export's folder; the link case points at it, and it must end unchanged with
  // mode 0666.
  const fs::path victim = folder_ / "elsewhere" / "victim";
  for (const Case& c : cases) {
    for (const Export& e : exports) {
      SCOPED_TRACE(c.label + ", " + e.extension);
      // The folder is emptied each round, so every case and format starts from only what the
      // switch puts there.
      for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
      fs::create_directories(victim.parent_path());
      std::ofstream(victim) << "victim";
      fs::permissions(victim, fs::perms(0666));
      const fs::path target = folder_ / ("Essay." + e.extension);
      std::optional<::tallisk::fs::testing::ListenedFifo> fifo;
      switch (c.standing) {
        case Standing::nothing: break;
        case Standing::file:
          std::ofstream(target) << "an earlier export";
          fs::permissions(target, fs::perms(0644));
          break;
        case Standing::link: fs::create_symlink(victim, target); break;
        case Standing::fifo:
          fifo.emplace(target.string());
          ASSERT_TRUE(fifo->made());
          break;
        case Standing::folder: fs::create_directories(target / "kept"); break;
        case Standing::others_file:
          std::ofstream(target) << "theirs";
          fs::permissions(target, fs::perms(0666));
          // Only root can give a file away; otherwise the case is a writable file of ours.
          if (::geteuid() == 0) {
            ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
          }
          break;
      }

      click(e.button);

      EXPECT_EQ(read_file(victim), "victim");
      EXPECT_EQ(::tallisk::fs::testing::mode_of(victim.string()), 0666);
      if (fifo) {
        // The FIFO's reader must have received nothing.
        EXPECT_EQ(fifo->sent(), "") << "the export went into the FIFO";
      }
      if (c.standing == Standing::folder) {
        // A folder at the name is the one failure, reported with the is-a-directory error text.
        const std::string reason = ::tallisk::fs::io_error_text(EISDIR);
        EXPECT_EQ(log.err(), "Error writing " + e.what + " file: " + reason + "\n");
        EXPECT_THAT(
            notices_,
            ElementsAre(Pair("error", e.what == "JSON" ? "Error writing JSON file"
                                                       : "Error writing CSV file: " + reason)));
        EXPECT_TRUE(fs::is_directory(target / "kept"));
        continue;
      }
      struct stat written {};
      // lstat rather than stat, so a link left at the name shows as a link and not as its target.
      ASSERT_EQ(::lstat(target.c_str(), &written), 0);
      if (!S_ISREG(written.st_mode)) {
        ADD_FAILURE() << "no regular file at the name";  // and not to be read: it may block
        continue;
      }
      // Owner read and write only, despite the umask of 0.
      EXPECT_EQ(written.st_mode & 07777, 0600u);
      EXPECT_EQ(written.st_uid, ::geteuid());
      EXPECT_EQ(read_file(target), e.document);
      EXPECT_EQ(log.err(), "");
      EXPECT_THAT(notices_,
                  ElementsAre(Pair("success", "<b>" + store::notice_path(target.string()) +
                                                  "</b> " + e.what + " Exported successfully")));
    }
  }
}

// The name is the service's assessment title. It stays as it is in the project and on the page;
// the file names come from it by one rule, so that each file lies in the project folder under a
// name the file system takes, and the saved project opens again from the project list.
TEST_F(ProjectActions, EveryNameIsSavedAndExportedUnderAFileNameOfItsOwn) {
  struct Case {
    std::string label;
    std::string name;
    std::string bvp, json, csv;  // the file names
    std::string listed;          // as the project list shows it
  };
  // Repeats part count times, building the long names below.
  const auto times = [](std::string_view part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += part;
    return text;
  };
  // Most cases share one stem for all three files, and the project list shows that same stem.
  const auto named = [](std::string label, std::string name, const std::string& stem) {
    return Case{std::move(label), std::move(name), stem + ".bvp",
                stem + ".json",   stem + ".csv",   stem};
  };
  // 300 bytes of two-byte letters: no file name takes them with an extension. The cut falls on
  // a letter's boundary: 250 bytes before ".bvp" and ".csv", where 251 would split a letter, and
  // 250 before ".json".
  const std::string letters = times("\xC3\xA9", 150);
  const std::string cut = times("\xC3\xA9", 125);
  // 251 bytes plus ".bvp" or ".csv" is 255, but plus ".json" is 256, so the JSON stem is cut to
  // 250.
  const std::string fitting = times("x", 251);
  const Case cases[] = {
      named("a slash", "Year 9/10 essay", "Year 9-10 essay"),
      named("a NUL", std::string("Ess\0ay", 6), "Ess-ay"),
      named("a parent folder", "../outside", "..-outside"),
      named("an absolute path", "/elsewhere/Essay", "-elsewhere-Essay"),
      named("300 bytes of letters", letters, cut),
      // 255 bytes with ".bvp" and ".csv"; ".json" takes one more.
      Case{"251 bytes", fitting, fitting + ".bvp", times("x", 250) + ".json", fitting + ".csv",
           fitting},
      named("two dots", "..", ".."),
      named("one dot", ".", "."),
      named("empty", "", "Untitled"),
      named("blanks and invisible marks", " \u200b\t", "Untitled"),
  };
  const fs::path projects = folder_ / "projects";
  set_folder(projects.string());
  const Entries rows = {submission("Ann", "/e/ann.docx", feedback),
                        submission("Bo", "/e/bo.docx", feedback)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // 255 bytes is the file-name limit the cases are built to respect.
    ASSERT_LE(c.bvp.size(), 255u);
    ASSERT_LE(c.json.size(), 255u);
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
    // Every folder such a name could reach exists, so only the rule keeps the files in place.
    fs::create_directories(projects / "Year 9");
    fs::create_directories(folder_ / "elsewhere");
    store::APP_PROJECT.replace(project_named(c.name));
    cells_.entries.set(rows);
    // No own file, so each case's files come from its name alone.
    cells_.project_file.set({});

    const std::pair<const char*, std::string> written[] = {
        {"#save", "Project <b>" + store::notice_path((projects / c.bvp).string()) +
                      "</b> saved successfully"},
        {"#json", "<b>" + store::notice_path((projects / c.json).string()) +
                      "</b> JSON Exported successfully"},
        {"#csv", "<b>" + store::notice_path((projects / c.csv).string()) +
                     "</b> CSV Exported successfully"}};
    for (const auto& [button, notice] : written) {
      click(button);
      EXPECT_THAT(notices_, ElementsAre(Pair("success", notice))) << button;
    }
    std::vector<std::string> files;
    // A recursive walk catches any file that escaped into a subfolder such as projects/Year 9.
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(folder_).string());
    }
    std::ranges::sort(files);
    std::vector<std::string> expected = {"projects/" + c.bvp, "projects/" + c.json,
                                         "projects/" + c.csv};
    std::ranges::sort(expected);
    EXPECT_EQ(files, expected);

    const std::string opened = (projects / c.bvp).string();
    // The project list shows the stem and opens the saved file at its path.
    EXPECT_EQ(list_project_files(projects.string()),
              (std::vector<ProjectFileItem>{{c.listed, opened}}));
    store::APP_PROJECT.replace(project_named("Other"));
    OpenedView view;
    store::open_project_file(opened, view, store::Notices{});
    ProjectFile reopened = project_named(c.name);
    reopened.submissions = rows;
    EXPECT_EQ(store::APP_PROJECT.copy(), reopened);
  }
}

TEST_F(ProjectActions, ARowTheJsonWriterCannotTakeStopsTheJsonExport) {
  // The name holds a byte the JSON writer rejects, so serialization fails before any write.
  cells_.entries.set({submission("Ann \xff", "/e/ann.docx", feedback)});
  click("#json");
  EXPECT_THAT(log.err(), StartsWith("Error serializing combined data to JSON: "));
  EXPECT_THAT(notices_, ElementsAre(Pair("error", "Failed to serialize combined data")));
  EXPECT_FALSE(fs::exists(folder_ / "Essay.json"));
}

TEST_F(ProjectActions, TheSuccessNoticeShowsBackslashesAsSlashes) {
  // On this file system the backslashes are part of one folder name; the notice still shows them
  // as slashes.
  fs::create_directories(folder_ / "C:\\Projects");
  set_folder((folder_ / "C:\\Projects").string());
  cells_.entries.set({submission("Ann", "/e/ann.docx", feedback)});
  click("#json");
  EXPECT_THAT(
      notices_,
      ElementsAre(Pair("success", "<b>" + folder_.string() +
                                      "/C:/Projects/Essay.json</b> JSON Exported successfully")));
}

// --- Back and help ----------------------------------------------------------------------------

TEST_F(ProjectActions, BackAsksOnlyOnceTheReferenceIsSaved) {
  cells_.ref_saved.set({true});
  click("#back");
  // The prompt is started in the background, so the test waits until the host has received its
  // run.
  ASSERT_TRUE(async::testing::run_until([&] { return host.runs.size() == 1; }));
  EXPECT_EQ(page_runs(), std::vector<std::string>{" askProjectBack(); "});
  // Cancelled: the page's run ends without a message and the workspace stays.
  host.runs[0]->end();
  async::testing::run_pending();
  page_->flush();
  // Ending the run without a message leaves the history at the workspace.
  EXPECT_EQ(page_->history(), std::vector<std::string>{"/tab_new"});
  EXPECT_TRUE(page_->exists("[data-page=TabNew]"));

  cells_.ref_saved.set({false});
  // With the reference unsaved, the page goes straight to the menu and no new run is sent.
  click("#back");
  EXPECT_EQ(page_->history(), (std::vector<std::string>{"/tab_new", "/tab_menu"}));
  EXPECT_EQ(host.runs.size(), 1u);
}

TEST_F(ProjectActions, HelpIsChosenByTheReferenceAndTheTable) {
  struct Case {
    bool ref_saved;
    bool rows;
    std::string_view help;
  };
  const Case cases[] = {
      {false, false, workspace::reference_help},
      {false, true, workspace::reference_help},
      {true, false, workspace::empty_table_help},
      {true, true, workspace::workflow_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ref_saved) + std::to_string(c.rows));
    cells_.ref_saved.set({c.ref_saved});
    cells_.entries.set(c.rows ? Entries{submission("Ann", "/e/ann.docx", "")} : Entries{});
    // Clearing earlier runs leaves exactly the help's run to inspect.
    host.runs.clear();
    click("#help");
    ASSERT_EQ(page_runs().size(), 1u);
    // The help reaches the page inside a backtick-quoted script string, so the test looks for its
    // escaped form.
    EXPECT_THAT(page_runs()[0],
                HasSubstr(text::escape_script_string(c.help, text::Quote::backtick)));
  }
}

// The structure of each help text, not its wording.
std::size_t occurrences(std::string_view text, std::string_view part) {
  // Counts by the length removed: a text with three "<p>" loses 9 characters, and 9 / 3 gives 3.
  // part must not be empty.
  return (text.size() - text::replace_all(text, part, "").size()) / part.size();
}

TEST(HelpTexts, HaveTheirParagraphsListsRulesAndIcons) {
  EXPECT_EQ(occurrences(workspace::reference_help, "<p>"), 3u);
  EXPECT_THAT(
      std::string(workspace::reference_help),
      HasSubstr(
          "Choose a project reference by selecting any available class and then the corresponding "
          "assessment."));
  EXPECT_THAT(std::string(workspace::reference_help),
              HasSubstr("<p>\n                    <b>Sync Information</b>:"));
  EXPECT_THAT(std::string(workspace::reference_help),
              HasSubstr("<p>\n                    <b>Save</b>:"));
  EXPECT_THAT(std::string(workspace::reference_help),
              HasSubstr("Once saved, the reference cannot be modified."));

  EXPECT_EQ(occurrences(workspace::empty_table_help, "<p>"), 1u);
  EXPECT_THAT(std::string(workspace::empty_table_help),
              HasSubstr("Use <b>Add documents</b> to add some files for student submissions."));

  const std::string workflow(workspace::workflow_help);
  EXPECT_EQ(occurrences(workflow, "<ol>"), 1u);
  EXPECT_EQ(occurrences(workflow, "<li>"), 3u);
  EXPECT_EQ(occurrences(workflow, "<hr>"), 2u);
  // Each title follows its icon button, in this order.
  const std::pair<const char*, const char*> titled[] = {
      {"fa-solid fa-upload btn btn-dark text-warning", "Batch upload files"},
      {"fa-solid fa-users btn btn-dark text-warning", "Identify students"},
      {"fa-solid fa-floppy-disk btn-small btn-secondary btn", ""},
      {"fa-solid fa-play btn btn-dark text-warning", "Process queued submissions"},
      {"", "<hr>"},
      {"fa-brands fa-js btn btn-dark", "Export to JSON"},
      {"fa-solid fa-file-csv btn btn-dark", "Export to CSV"},
      {"fa-solid fa-floppy-disk btn btn-dark", "Save project"},
      {"", "<hr>"},
      {"fa-solid fa-trash-can btn-small btn-secondary btn", "Remove this entry"},
      {"fa-solid fa-eye btn-small btn-secondary btn", "View feedback"},
      {"fa-solid fa-angles-up btn-small btn-secondary btn", "Manual marking"},
      {"fa-solid fa-retweet btn-small btn-secondary btn", "Sync feedback"},
  };
  // at only moves forward, so each icon and title must follow the one before it.
  std::size_t at = 0;
  for (const auto& [icon, title] : titled) {
    SCOPED_TRACE(std::string(icon) + title);
    // An empty icon marks a bare title, such as "<hr>", which is matched without the <b> wrapper.
    if (*icon != '\0') {
      at = workflow.find("<i class=\"" + std::string(icon) + "\"></i>", at);
      ASSERT_NE(at, std::string::npos);
    }
    if (*title != '\0') {
      const std::string expected = *icon == '\0' ? title : "<b>" + std::string(title) + "</b>";
      const std::size_t next = workflow.find(expected, at);
      ASSERT_NE(next, std::string::npos);
      if (*icon != '\0') {
        // Exactly one icon lies between this icon and its title, so each title follows its own
        // button and not a later one.
        EXPECT_EQ(occurrences(workflow.substr(at, next - at), "<i "), 1u);
      }
      at = next;
    }
  }
  EXPECT_THAT(
      workflow,
      HasSubstr("You can follow these steps to complete the marking process, which allows you to "
                "export the results to JSON or CSV:"));
  EXPECT_THAT(workflow, HasSubstr("Once the marking process is completed, you can use these "
                                  "actions below to control the results:"));
  EXPECT_THAT(
      workflow,
      HasSubstr("Additionally, you can use these actions below to control the existing data within "
                "your submissions:"));
}

}  // namespace
}  // namespace tallisk::workspace
