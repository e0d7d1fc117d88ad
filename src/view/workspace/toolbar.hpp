// The workspace toolbar: Back, Save, the exports, the document tools with the three batch
// loops' toggles, Help, and the progress panel while a loop runs.
#pragma once

#include "platform/ui/node.hpp"

namespace tallisk::workspace {

// Reads Signal<SigRefSaved> and the rows from the page.
ui::Element NewToolbar();

}  // namespace tallisk::workspace
