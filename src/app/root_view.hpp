// The root view: the app-wide cells every page finds by type, the settings loaded at start,
// and the page head around the current page.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/ui.hpp"

#include <asio/awaitable.hpp>

namespace tallisk {

ui::Element App();

// The router of the route table; no window size limit.
ui::Element WindowWithMinSize();

// The credits task: the key comes from the SigApiKeyValue cell in the context, afresh each cycle.
asio::awaitable<void> start_credits_poller(ui::Signal<SigCredits> credits);

}  // namespace tallisk
