// Opening GTK's display once, for whichever of the shell's calls comes first.
#pragma once

#include "platform/result.hpp"

#include <string>

namespace tallisk::window::detail {

// UI thread. Idempotent; fails when no display can be opened.
Result<Done, std::string> start_toolkit();

}  // namespace tallisk::window::detail
