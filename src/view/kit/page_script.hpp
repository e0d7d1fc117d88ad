// A statement run in the page, fire and forget; with no page yet it is dropped.
#pragma once

#include "platform/window/script_host.hpp"

#include <string>
#include <utility>

namespace tallisk::kit {

inline void run_page_script(std::string script) {
  if (window::ScriptHost* host = window::script_host()) host->run_script(std::move(script));
}

}  // namespace tallisk::kit
