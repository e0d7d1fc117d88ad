// Stand-ins until the project actions are built.
#include "view/workspace/project_actions.hpp"

namespace tallisk {

void on_back() {}
void on_save_project() {}
void on_export_json() {}
void on_export_csv() {}
void on_help() {}

}  // namespace tallisk
