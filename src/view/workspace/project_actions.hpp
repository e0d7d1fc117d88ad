// The toolbar's project actions: saving, the two exports, back and help. Click handlers; each
// finds the page's cells through the component it is bound in.
#pragma once

namespace tallisk {

void on_back();
void on_save_project();
void on_export_json();
void on_export_csv();
void on_help();

}  // namespace tallisk
