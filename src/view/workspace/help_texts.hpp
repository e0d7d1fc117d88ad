// The workspace's three built-in help texts, HTML fragments for the information dialog.
#pragma once

#include <string_view>

namespace tallisk::workspace {

// Before the project reference is saved: choosing, syncing and saving it.
extern const std::string_view reference_help;
// The reference is saved and the table is empty: adding documents.
extern const std::string_view empty_table_help;
// The reference is saved and the table has rows: the marking steps and the actions.
extern const std::string_view workflow_help;

}  // namespace tallisk::workspace
