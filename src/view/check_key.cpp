/*
 * Asks the service whether the saved key and address are valid, then records the outcome in one of
 * two cells: auto_login becomes true on code 0, and key_pending becomes false on any other code or
 * on a failed call.
 */
#include "view/check_key.hpp"

#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "service/calls.hpp"
#include "view/kit/service_addresses.hpp"

#include <utility>

namespace tallisk {

asio::awaitable<void> check_key_task(std::string api_key, std::string email,
                                     ui::Signal<SigAutoLogin> auto_login,
                                     ui::Signal<SigApiKey> key_pending) {
  auto reply =
      co_await service::check_key(kit::service_addresses(), std::move(api_key), std::move(email));
  if (!reply) {
    log::err("check_key error: {}", reply.error().debug_text());
    key_pending.set({false});
    co_return;
  }
  // Only code 0 counts as accepted; this path leaves key_pending untouched, so it stays true.
  if (reply->code == 0) {
    log::out("API key is valid");
    log::out("Auto login SET from saved config");
    auto_login.set({true});
    co_return;
  }
  log::out("Invalid key: code={} msg={}", reply->code, json::debug_text(reply->message));
  key_pending.set({false});
}

}  // namespace tallisk
