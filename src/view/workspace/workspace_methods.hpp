// The bodies of the page messages the workspace answers: the reference's save, leaving the
// workspace, the answers to Quit's question, and the three row tasks that a row's confirmation
// starts.
#pragma once

#include "bridge/provided_methods.hpp"
#include "model/signals.hpp"
#include "platform/ui/signal.hpp"
#include "view/workspace/quit_question.hpp"
#include "view/workspace/rows.hpp"
#include "view/workspace/workspace_cells.hpp"

namespace tallisk::workspace {

struct MethodCells {
  ui::Signal<SigRefSaved> ref_saved;
  ui::Signal<SigClassPicked> class_picked;
  EntriesCell entries;
  QuitQuestion quit;
  ProjectFileCell project_file;
};

// Tasks they start belong to the component current when the dispatcher runs them: the page
// whose listener received the message. A row method for a sid that names no row starts nothing
// and says so in one line on standard error.
bridge::WorkspaceMethods workspace_methods(const MethodCells& cells);

}  // namespace tallisk::workspace
