/*
 * Builds the handlers that the page's messages reach, each capturing only the cells it needs. Save
 * and the two Quit answers hand off to their helpers, and Back clears the saved-reference state
 * and leaves the page. The three row methods first check that their sid still names a row and only
 * then spawn their task.
 */
#include "view/workspace/workspace_methods.hpp"

#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/tasks.hpp"
#include "store/app_state.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/project_actions.hpp"
#include "view/workspace/submission_tasks.hpp"

#include <string_view>
#include <utility>

namespace tallisk::workspace {
namespace {

// A row task acts on rows: a sid that names none (the row went since its dialog opened, or the
// page sent something else) starts nothing, so nothing reaches the service for it.
bool names_a_row(const EntriesCell& entries, std::string_view method, std::string_view sid) {
  // Looks the sid up in the rows as they are when the message arrives; an unknown sid logs one
  // line naming the method and the quoted sid.
  if (first_row_with_sid(entries.peek(), sid) != nullptr) return true;
  log::err("{}: no row with sid {}", method, text::debug_quoted(sid));
  return false;
}

}  // namespace

bridge::WorkspaceMethods workspace_methods(const MethodCells& cells) {
  return {
      .save_project = [ref_saved = cells.ref_saved,
                       project_file =
                           cells.project_file] { save_reference(ref_saved, project_file); },
      .back_project =
          [cells] {
            // The stored project and both page cells drop the saved reference before the page is
            // left.
            store::APP_PROJECT.update([](ProjectFile& project) { project.is_ref_saved = false; });
            cells.class_picked.set({false});
            cells.ref_saved.set({false});
            leave_workspace();
          },
      .quit_project = [quit = cells.quit] { quit_confirmed(quit); },
      .quit_project_cancel = [quit = cells.quit] { quit_cancelled(quit); },
      .delete_local =
          [entries = cells.entries](std::string sid) {
            // The sid is checked here, when the message arrives, not when the row's dialog opened.
            if (!names_a_row(entries, "do_delete_local", sid)) return;
            ui::spawn(delete_task(std::move(sid), entries));
          },
      .save_name =
          [entries = cells.entries](std::string sid, std::string name) {
            if (!names_a_row(entries, "do_save_name", sid)) return;
            ui::spawn(save_name_task(std::move(sid), std::move(name), entries));
          },
      .manual =
          [entries = cells.entries](std::string sid) {
            if (!names_a_row(entries, "do_manual", sid)) return;
            ui::spawn(manual_mark_task(std::move(sid), entries));
          },
  };
}

}  // namespace tallisk::workspace
