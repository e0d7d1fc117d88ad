// The login page at "/": the landing content, the service region, the LOGIN button with its
// one-time-password prompt, and the overlays for a newer version and for the saved-key check.
#pragma once

#include "platform/ui/node.hpp"

#include <string>
#include <string_view>

namespace tallisk {

// The page of the route LoginForm. Looks up SigAutoLogin, SigApiKey and SigFromMainUI above it.
ui::Element LoginForm();

// Any thread. The "OTP Login" prompt as the LOGIN button runs it behind the bridge script: the
// API address filled in and the saved address shown in the input exactly as given.
std::string otp_login_script(std::string_view user_email);

// What the login flow's page script sends once the service has answered: the address asked
// for, the key it handed out, and the way on to the menu.
void save_email(std::string email);
void save_api_key(std::string api_key);
void navigate_main();

}  // namespace tallisk
