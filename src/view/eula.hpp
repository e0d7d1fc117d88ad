// The licence text ("/tab_eula"), reached from the login page's footer: static text under fixed
// headings, with a toolbar whose only button goes back to the login page.
#pragma once

#include "platform/ui/node.hpp"

namespace tallisk {

// The page of the route TabEULA. Holds no state and looks up nothing.
ui::Element TabEULA();
// Back to the login page; scrolls with the text.
ui::Element EulaToolbar();

}  // namespace tallisk
