#include "view/workspace/workspace_methods.hpp"

#include "platform/ui/tasks.hpp"
#include "store/app_state.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/project_actions.hpp"
#include "view/workspace/submission_tasks.hpp"

#include <utility>

namespace tallisk::workspace {

bridge::WorkspaceMethods workspace_methods(const MethodCells& cells) {
  return {
      .save_project = [ref_saved = cells.ref_saved] { save_reference(ref_saved); },
      .back_project =
          [cells] {
            store::APP_PROJECT.update([](ProjectFile& project) { project.is_ref_saved = false; });
            cells.class_picked.set({false});
            cells.ref_saved.set({false});
            leave_workspace();
          },
      .delete_local = [entries = cells.entries](
                          std::string sid) { ui::spawn(delete_task(std::move(sid), entries)); },
      .save_name =
          [entries = cells.entries](std::string sid, std::string name) {
            ui::spawn(save_name_task(std::move(sid), std::move(name), entries));
          },
      .manual = [entries = cells.entries](
                    std::string sid) { ui::spawn(manual_mark_task(std::move(sid), entries)); },
  };
}

}  // namespace tallisk::workspace
