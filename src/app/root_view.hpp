// The root view: the app-wide cells every page finds by type, the settings loaded at start,
// the current page, and the page head that the page document serves around it.
#pragma once

#include "bridge/dispatcher.hpp"
#include "bridge/listener.hpp"
#include "model/signals.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/ui/page_document.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/script_host.hpp"
#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>

namespace tallisk {

// The program's parts the root view provides as context to every page and task below it, each
// by its type. The page's notices go through the script host.
struct ProgramParts {
  window::ScriptHost* script_host = nullptr;  // the window; null: no page yet
  fs::Pickers pickers{};                      // empty: the native ones
  bridge::IpcHandler ipc_handler = bridge::dispatch_message;
  std::optional<service::Addresses> addresses{};  // unset: the program's own, as start-up chose
  std::function<void()> end_program{};            // a confirmed Quit; the window closes it
};

ui::Element App(const ProgramParts& parts);

// The library styles and scripts, the font and icon stylesheets and the page style before the
// page; the page script after it.
ui::ServedHead page_head();

// The router of the route table; no window size limit.
ui::Element WindowWithMinSize();

// The credits task: the key comes from the SigApiKeyValue cell in the context, afresh each cycle.
asio::awaitable<void> start_credits_poller(ui::Signal<SigCredits> credits);

}  // namespace tallisk
