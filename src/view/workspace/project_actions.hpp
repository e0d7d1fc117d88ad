// The toolbar's project actions: saving, the two exports, back and help. Click handlers; each
// finds the page's cells through the component it is bound in.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/signal.hpp"
#include "view/workspace/workspace_cells.hpp"

namespace tallisk::workspace {

void on_back();
void on_save_project();
void on_export_json();
void on_export_csv();
void on_help();

// Both saves write the project to its own file: the one it was opened from or its first save
// created, else (a new project's first write) a new file of its own in the project folder, which
// every later save and export then goes to. The exports lie beside it, named as it is.

// "do_save_project": fixes the project's reference and writes the project as plain JSON; the
// page shows the reference saved whatever the write's outcome.
void save_reference(const ui::Signal<SigRefSaved>& ref_saved,
                    const workspace::ProjectFileCell& project_file);

}  // namespace tallisk::workspace
