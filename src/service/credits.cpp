/*
 * Polls the balance in a loop with no exit. The key getter and the balance setter are its only
 * links to the caller, so it keeps no state of its own between cycles.
 */
#include "service/credits.hpp"

#include "platform/async/sleep.hpp"
#include "platform/log/log.hpp"
#include "service/calls.hpp"

#include <chrono>
#include <utility>

namespace tallisk::service {

asio::awaitable<void> credits_poller(Addresses addresses, std::function<std::string()> api_key,
                                     std::function<void(float)> set_credits) {
  using namespace std::chrono_literals;
  for (;;) {
    std::string key = api_key();
    if (key.empty()) {
      log::out("NO API-KEY SKIPPED FETCHING CREDITS");
    } else {
      CallResult<CreditResp> reply = co_await fetch_credits(addresses, std::move(key));
      // The code is not looked at: the service sends the balance with any code.
      if (reply) {
        // Narrowing to float rounds large balances to the nearest float: 16777217 arrives as
        // 16777216.
        set_credits(static_cast<float>(reply->result));
      } else {
        log::err("Error fetching credits: {}", reply.error().debug_text());
      }
    }
    co_await async::sleep_for(10s);
  }
}

}  // namespace tallisk::service
