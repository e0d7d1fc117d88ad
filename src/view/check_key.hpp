// The check of the key saved in the settings, started once per start by the root view.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/signal.hpp"

#include <asio/awaitable.hpp>

#include <string>

namespace tallisk {

// Accepted: SigAutoLogin becomes true and the login page moves on by itself. Rejected or
// failed: SigApiKey becomes false, so the waiting overlay goes and the login button is usable.
asio::awaitable<void> check_key_task(std::string api_key, std::string email,
                                     ui::Signal<SigAutoLogin> auto_login,
                                     ui::Signal<SigApiKey> key_pending);

}  // namespace tallisk
