// The user's marking credits as the menu's toolbar and the workspace's reference show them: a
// green "CREDITS" badge beside the value grouped in thousands, in bold.
#pragma once

#include "platform/ui/ui.hpp"

#include <string>

namespace tallisk::kit {

// How the value's badge stands out from what is behind it.
struct CreditsLook {
  std::string background;  // "bg-light", "bg-dark"
  std::string color;       // of the figures
};

ui::Element credits_badge(float credits, const CreditsLook& look);

}  // namespace tallisk::kit
