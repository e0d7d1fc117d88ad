// The marking workspace of one project ("/tab_new").
#pragma once

#include "platform/ui/node.hpp"

namespace tallisk::workspace {

// The page: provides the workspace cells (SigRefSaved, SigClassPicked, the rows, SigTimer,
// SigElapsed) and renders the toolbar, the reference, the rows and the overlay.
ui::Element TabNew();

}  // namespace tallisk::workspace
