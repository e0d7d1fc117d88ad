// Stand-in until the toolbar is built: the page can render above it.
#include "view/workspace/toolbar.hpp"

#include "platform/ui/ui.hpp"

namespace tallisk {

ui::Element NewToolbar() { return ui::div().attr("id", "toolbar"); }

}  // namespace tallisk
