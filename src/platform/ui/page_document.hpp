// The document the window loads: the root element #main, the fixed elements the document
// serves in it around the runtime's nodes, and the patcher that applies batches.
#pragma once

#include "platform/ui/node.hpp"

#include <string>

namespace tallisk::ui {

// Elements that never change: the parser reads them with the document, so the runtime's first
// batch carries only its own nodes, which go between `before` and `after`. A stylesheet link is
// put in its place once the document has loaded, so that a slow or unreachable host holds up
// neither the scripts after it nor the load.
struct ServedHead {
  Children before;
  Children after;
};

std::string page_document(ServedHead head = {});

}  // namespace tallisk::ui
