// Page notices, as the view tree provides them: the root view provides the page's own, a test
// page its fakes. Until a page exists there is nowhere to show one, and a notice is dropped.
#pragma once

#include "store/notices.hpp"

#include <string_view>

namespace tallisk::bridge {

// UI thread. The notices provided to the current component, else the page's own notices that
// close by themselves.
store::Notices page_notices();

// The same as page_notices()(kind, text).
void notify(std::string_view kind, std::string_view text);

}  // namespace tallisk::bridge
