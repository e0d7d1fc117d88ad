// The bodies of the messages every page answers, as the root view provides them: the login
// flow's e-mail address and key, logout, the way to the menu and opening a project file.
#pragma once

#include "bridge/provided_methods.hpp"

namespace tallisk {

bridge::AccountMethods account_methods();

}  // namespace tallisk
