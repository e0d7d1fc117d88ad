// Keeps the user's balance of marking credits fresh while the program runs.
#pragma once

#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>

namespace tallisk::service {

// The root view's task for the whole run; never ends. Each cycle reads the key afresh (a login
// or logout counts from the next cycle), asks for the balance unless the key is empty, hands it
// to `set_credits`, and waits 10 s from the cycle's end. A failed cycle leaves the balance alone.
asio::awaitable<void> credits_poller(Addresses addresses, std::function<std::string()> api_key,
                                     std::function<void(float)> set_credits);

}  // namespace tallisk::service
