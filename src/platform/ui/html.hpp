// HTML text of a tree, as the page would show it: for unit tests of views without a window.
#pragma once

#include "platform/ui/node.hpp"

#include <string>

namespace tallisk::ui {

// Text and attribute values are escaped; raw_text (style and script content) is not. Components
// in the tree are built once, in a runtime of their own that is gone afterwards.
std::string render_to_html(Node tree);

}  // namespace tallisk::ui
