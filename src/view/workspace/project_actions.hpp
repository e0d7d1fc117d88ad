// The toolbar's project actions: saving, the two exports, back and help. Click handlers; each
// finds the page's cells through the component it is bound in.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/signal.hpp"

namespace tallisk::workspace {

void on_back();
void on_save_project();
void on_export_json();
void on_export_csv();
void on_help();

// "do_save_project": fixes the project's reference and writes the project as plain JSON into the
// project folder; the page shows the reference saved whatever the write's outcome.
void save_reference(const ui::Signal<SigRefSaved>& ref_saved);

}  // namespace tallisk::workspace
