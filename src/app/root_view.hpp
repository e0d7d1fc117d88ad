// The root view: the app-wide cells every page finds by type, the settings loaded at start,
// the current page, and the page head that the page document serves around it.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/page_document.hpp"
#include "platform/ui/ui.hpp"

#include <asio/awaitable.hpp>

namespace tallisk {

ui::Element App();

// The library styles and scripts, the font and icon stylesheets and the page style before the
// page; the page script after it.
ui::ServedHead page_head();

// The router of the route table; no window size limit.
ui::Element WindowWithMinSize();

// The credits task: the key comes from the SigApiKeyValue cell in the context, afresh each cycle.
asio::awaitable<void> start_credits_poller(ui::Signal<SigCredits> credits);

}  // namespace tallisk
