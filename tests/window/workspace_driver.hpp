// A teacher's steps in the program's pages, for window tests that drive the workspace: choosing,
// confirming, reading the notices and the table as shown, and reading back what the program
// wrote (exports, project files). UI thread throughout.
#pragma once

#include "model/records.hpp"
#include "platform/async/timer_service.hpp"
#include "tests/window/window_harness.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::window::testing {

// While alive, the program's own waits (the pauses between documents, the marking polls, the
// credits cycle) pass `factor` times faster than the wall clock, so that a job of many documents
// runs in a window test's time; the page, the service and the test's waits keep real time.
// Create it on the UI thread after the program has started (its start-up's time limits stay real).
class HurriedClock final : public async::TimerService {
 public:
  explicit HurriedClock(int factor);

  async::Clock::time_point now() const override;
  async::CancelHook start_timer(async::Clock::time_point deadline,
                                async::Completion<Done> done) override;

 private:
  async::TimerService& real_;  // the one in use before, whose timers wait for the shortened times
  async::Clock::time_point origin_;
  int factor_;
  async::TimerServiceOverride installed_;
};

// ---- the page -------------------------------------------------------------------------------

// Chooses the option as the select's own change would.
void choose_option(Window& window, const std::string& select, const std::string& value);

// The value of the first element the selector finds, or "(none)".
std::string value_of(Window& window, const std::string& selector);

// A notice holding the text is shown, or comes within the limit.
bool notice_shows(Window& window, const std::string& text,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

// The "Are you sure?" dialog opens with the text in its body; confirms it and waits until it
// has gone. False when any of that did not happen.
bool confirm_dialog(Window& window, const std::string& text);

// The page's text as the user reads it, for failure messages.
std::string page_text(Window& window);

// ---- the submissions table ---------------------------------------------------------------------

// The full paths of the rows (the path cells' titles), sorted.
std::vector<std::string> row_paths(Window& window);

// Each row's status images by title, joined by " + ".
nlohmann::json row_statuses(Window& window);

// Waits until the table has `rows` rows, each showing exactly these status images.
void expect_every_row_shows(Window& window, std::size_t rows, const std::string& statuses,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));

// Each shown row as the teacher sees it: number, new_mark, status (titles), disabled (the five
// buttons), name (the field's value or the text), editable, title (the full path), file and
// row_class.
nlohmann::json rows_shown(Window& window);

// Clicks the toolbar toggle of that title and waits for its loop's done (or stopped) notice and
// for the progress panel to go; false, with a test failure naming the text, when either did not
// come.
bool run_loop_to_end(Window& window, const std::string& toggle_title, const std::string& end_text,
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// Clicks the button of that title in the row of the sid.
void click_in_row(Window& window, const std::string& sid, const std::string& title);

// From the menu through the project list into the workspace: the listed project of that name
// clicked and its dialog confirmed. Fails the test (fatally) otherwise.
void open_listed_project(Window& window, const std::string& project_name);
// As open_listed_project, until the project's rows are shown.
void open_project_from_list(Window& window, const std::string& project_name);

// ---- the steps of a teacher's job, each from the page it starts on to the page it ends on ----
// Each fails the test (fatally, so check HasFatalFailure()) when the program does not get there.

// Gives the program's window the keyboard, as a window manager would; needed before real keys.
void focus_program_window();

// Login page to menu: LOGIN, the e-mail address typed with real keys and sent, then the
// one-time password likewise.
void log_in_with_one_time_password(Window& window, const std::string& email,
                                   const std::string& password);

// Menu to the settings page: Browse (the folder picker's choice, which must be `folder`) and
// Save; ends with the saved notice shown.
void save_project_folder(Window& window, const std::string& folder);

// Menu to an empty workspace: CREATE, and the teacher's classes listed.
void open_new_project(Window& window);

// Empty workspace to the empty table: the class and the assessment chosen, "Save reference"
// and its confirmation.
void save_reference(Window& window, const std::string& class_id, const std::string& assessment_id);

// Add documents (the folder picker's choice); waits until the table has `rows` rows.
void add_documents(Window& window, std::size_t rows);

// The toolbar's Save; waits until the program reports the project saved.
void save_project(ProgramUnderTest& program);

// ---- what the program reads and wrote -----------------------------------------------------------

// A row of a project file for the service's submission `sid`, its "ATT_" id made from the same
// digits.
ProjectEntries project_row(const std::string& sid, std::string name, std::string path);

// Makes the file, its folders first, of exactly that size.
void write_sized_file(const std::filesystem::path& path, std::uintmax_t size);

// The whole file; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

// The first two fields of every record after the header; quoted fields may hold commas and quotes.
std::vector<std::vector<std::string>> csv_names_and_files(const std::string& text);

// Opens the project file with the store, as the program would, and returns what it loaded
// (APP_PROJECT then holds it, as after the program's own opening).
std::optional<ProjectFile> read_saved_project(const std::filesystem::path& file);

}  // namespace tallisk::window::testing
