// The bridge script that every run with a channel back carries in front of its snippet.
#pragma once

#include <string>

namespace tallisk::bridge {

// The bridge script with the API address of the service::Addresses provided above the current
// component in place of its placeholder (none provided, or no component current: the program's
// own pair); made afresh per call, so a run after the region check uses the chosen address.
std::string build_bridge_script();

}  // namespace tallisk::bridge
