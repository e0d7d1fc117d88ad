// The bridge script that every run with a channel back carries in front of its snippet.
#pragma once

#include <string>

namespace tallisk::bridge {

// Any thread. The bridge script with the service's current API address in place of its
// placeholder; made afresh per call, so a run after the region check uses the chosen address.
std::string build_bridge_script();

}  // namespace tallisk::bridge
