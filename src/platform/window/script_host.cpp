/*
 * Looks up the ScriptHost* provided as context and gives null when none was provided.
 */
#include "platform/window/script_host.hpp"

#include "platform/ui/context.hpp"

namespace tallisk::window {

ScriptHost* script_host() { return ui::try_use_context<ScriptHost*>().value_or(nullptr); }

}  // namespace tallisk::window
