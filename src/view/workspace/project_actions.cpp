/*
 * Implements the toolbar's click handlers over the workspace's context cells (table rows,
 * saved-reference flag, project file path) and the process-wide open project. Saving copies the
 * table into the project, then writes it while the project is held, either to the project's own
 * file or to a newly created one whose path goes back into the cell. Exports refuse an empty
 * table, serialize the rows, write them beside the project's file and report how many rows were
 * left out and why. Back and help branch on the reference flag and on whether the table has rows.
 */
#include "view/workspace/project_actions.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "bridge/page_helpers.hpp"
#include "model/signals.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/ui.hpp"
#include "store/app_state.hpp"
#include "store/exports.hpp"
#include "store/project_file.hpp"
#include "store/project_named_file.hpp"
#include "view/workspace/help_texts.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using workspace::Entries;
using workspace::EntriesCell;

// Returns the rows by value, so a save or export works on the table as it stood at the click.
Entries table_rows() { return ui::use_context<EntriesCell>().peek(); }

ui::Signal<SigRefSaved> ref_saved_cell() { return ui::use_context<ui::Signal<SigRefSaved>>(); }

// An unset folder becomes an empty string; on_save_project and exports_beside pass it on rather
// than stopping.
std::string project_folder() { return store::project_folder_setting().value_or(""); }

std::string project_name() {
  std::string name;
  // The name is copied out inside the callback, so nothing of the project is referenced once the
  // read ends.
  store::APP_PROJECT.read([&name](const ProjectFile& project) { name = project.name; });
  return name;
}

// The file the exports are named after: the project's own, or for a project whose first write
// failed, the one its name gives in the project folder.
std::string exports_beside() {
  // A non-empty own path wins whatever the name would give: a project opened from elsewhere/Copied
  // exports to elsewhere/Copied.json and elsewhere/Copied.csv.
  const std::string& own = ui::use_context<ProjectFileCell>().peek().path;
  if (!own.empty()) return own;
  // The two locks are taken one after the other.
  const std::string name = project_name();
  return store::project_named_file(project_folder(), name, "bvp");
}

bool refuse_empty(const Entries& rows) {
  // Both exports call this first and return on true, so an empty table writes no file and logs no
  // error.
  if (!rows.empty()) return false;
  bridge::notify("warning", "Don't have any data to export yet.");
  return true;
}

std::string count_of_rows(std::size_t count, std::string_view one, std::string_view more) {
  // Only a count of exactly 1 takes the singular phrase: count_of_rows(2, "row is", "rows are")
  // gives "2 rows are".
  return fmt::format("{} {}", count, count == 1 ? one : more);
}

// A success when the export holds every row; otherwise a warning that says how many rows it left
// out and why, so that a table of 11 rows is not taken for a file of 9.
void exported(const std::string& path, std::string_view what, std::size_t rows,
              const store::LeftOut& left_out) {
  const std::string file = store::notice_path(path);
  // An export that left nothing out is a plain success with no counts.
  if (left_out.total() == 0) {
    bridge::notify("success", fmt::format("<b>{}</b> {} Exported successfully", file, what));
    return;
  }
  std::vector<std::string> reasons;
  if (left_out.marked > 0) {
    reasons.push_back(count_of_rows(left_out.marked, "row has no feedback yet (use Sync on it)",
                                    "rows have no feedback yet (use Sync on them)"));
  }
  if (left_out.unmarked > 0) {
    reasons.push_back(
        count_of_rows(left_out.unmarked, "row is not marked yet", "rows are not marked yet"));
  }
  // Example: 4 rows with 1 marked row lacking feedback and 2 unmarked rows give "Exported with 1
  // of 4 rows: 1 row has no feedback yet (use Sync on it), 2 rows are not marked yet."
  bridge::notify("warning", fmt::format("<b>{}</b> {} Exported with {} of {} rows: {}.", file, what,
                                        rows - left_out.total(), rows, fmt::join(reasons, ", ")));
}

// Both saves end here: the project's file is written and the reference counts as saved. The
// project stays locked while its file is written, so no change slips in between.
void write_open_project(const std::string& folder, bool encrypt,
                        const ui::Signal<SigRefSaved>& ref_saved,
                        const ProjectFileCell& project_file) {
  log::out("Before Extract");
  // The page's notice sink is fetched before the project is read and handed to the store, which
  // reports the write's outcome through it.
  const store::Notices notices = bridge::page_notices();
  store::APP_PROJECT.read([&](const ProjectFile& project) {
    log::out("Extracting Project {}", json::debug_text(project));
    // An existing own path is written over. Otherwise a new file is made in the folder, and only
    // when that returns a path is it stored, so later saves and exports go there. If creation
    // fails, the cell stays empty and the next save tries again.
    if (const std::string& own = project_file.peek().path; !own.empty()) {
      store::save_project_file_at(own, project, encrypt, notices);
    } else if (auto created = store::save_new_project_file(folder, project, encrypt, notices)) {
      project_file.set({std::move(*created)});
    }
    log::out("Project Saved");
    // Set whatever the write's outcome, after the attempt and still inside the read.
    ref_saved.set({true});
  });
}

}  // namespace

void save_reference(const ui::Signal<SigRefSaved>& ref_saved, const ProjectFileCell& project_file) {
  log::out("call_save_project called");
  const std::optional<std::string> folder = store::project_folder_setting();
  // Without a configured folder, neither the flag nor any file changes.
  if (!folder) return;
  log::out("Modify values {}", json::debug_text(*folder));
  // The flag goes into the project before writing, so the written file carries it. With no open
  // project, the function stops right after this.
  store::APP_PROJECT.update([](ProjectFile& project) { project.is_ref_saved = true; });
  if (!store::APP_PROJECT.exists()) return;
  // false writes the plain form, unlike on_save_project's sealed one.
  write_open_project(*folder, false, ref_saved, project_file);
}

void on_save_project() {
  const Entries rows = table_rows();
  log::out("Init Saving entries");
  // The table goes into the project before the existence check, so the two log lines appear even
  // when no project is open.
  store::APP_PROJECT.update([&rows](ProjectFile& project) { project.submissions = rows; });
  const std::string folder = project_folder();
  log::out("Modify values {}", json::debug_text(folder));
  if (!store::APP_PROJECT.exists()) {
    bridge::notify("warning", "Can't get Project data lock. Failed to save.");
    return;
  }
  // true seals the file, which the tests see as a first byte other than '{'.
  write_open_project(folder, true, ref_saved_cell(), ui::use_context<ProjectFileCell>());
}

void on_export_json() {
  const Entries rows = table_rows();
  if (refuse_empty(rows)) return;
  const std::string project_file = exports_beside();
  // The result carries both the text, which may hold a serialization error, and the counts of rows
  // left out for the notice.
  const store::ExportDocument<json::Written> exported_rows = store::generate_export_json(rows);
  const json::Written& document = exported_rows.text;
  // A serialization failure stops before anything is written, so no JSON file appears.
  if (!document) {
    log::err("Error serializing combined data to JSON: {}", document.error().message);
    bridge::notify("error", "Failed to serialize combined data");
    return;
  }
  // On success, write_export gives back the path actually written, and that path, not
  // project_file, is what the notice shows.
  const auto written = store::write_export(project_file, "json", *document);
  if (!written) {
    log::err("Error writing JSON file: {}", written.error().text);
    bridge::notify("error", "Error writing JSON file");
    return;
  }
  exported(*written, "JSON", rows.size(), exported_rows.left_out);
}

void on_export_csv() {
  const Entries rows = table_rows();
  if (refuse_empty(rows)) return;
  const std::string project_file = exports_beside();
  // Our CSV writer cannot fail, so there is no "Error generating CSV" to show.
  const store::ExportDocument<std::string> document = store::generate_csv(rows);
  const auto written = store::write_export(project_file, "csv", document.text);
  if (!written) {
    log::err("Error writing CSV file: {}", written.error().text);
    // Unlike the JSON failure, the CSV notice carries the error text, passed through notice_text
    // before it reaches the page.
    bridge::notify("error", store::notice_text(
                                fmt::format("Error writing CSV file: {}", written.error().text)));
    return;
  }
  exported(*written, "CSV", rows.size(), document.left_out);
}

void on_back() {
  // With the reference saved, leaving goes through a page-side prompt run in the background.
  // Otherwise the workspace is left at once with no prompt.
  if (ref_saved_cell().peek().value) {
    ui::spawn(bridge::prompt_listener(" askProjectBack(); "));
    return;
  }
  workspace::leave_workspace();
}

void on_help() {
  // The reference flag is checked first: an unsaved reference shows its help even when the table
  // has rows.
  if (!ref_saved_cell().peek().value) {
    bridge::show_info(workspace::reference_help);
  } else if (table_rows().empty()) {
    bridge::show_info(workspace::empty_table_help);
  } else {
    bridge::show_info(workspace::workflow_help);
  }
}

}  // namespace tallisk::workspace
