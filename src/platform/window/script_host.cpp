#include "platform/window/script_host.hpp"

namespace tallisk::window {
namespace {

// UI thread only, like every use of the host.
ScriptHost* current_host = nullptr;

}  // namespace

ScriptHost* script_host() { return current_host; }

void set_script_host(ScriptHost* host) { current_host = host; }

}  // namespace tallisk::window
