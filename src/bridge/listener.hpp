// Listening to a run of the bridge script: every text the run's page functions send is handed
// to the message handler (the dispatcher), one at a time, in the order the channel brings them.
// UI thread only.
#pragma once

#include "bridge/page_message.hpp"
#include "platform/ui/context.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>

namespace tallisk::bridge {

// Where the messages go, as context (an IpcHandler): the root view provides the dispatcher, a
// test its recorder. The page is the component that started the listener. Without one, a
// stand-in only says on standard error that there is no dispatcher.
using IpcHandler = std::function<void(const PageMessage& message, const ui::Owner& page)>;

// Runs the bridge script with the snippet behind it in the page's script host, reads each text
// value it sends (read_page_message) and hands that to the page's handler, between "Received: {}"
// with the text as shown_text shows it, its control characters escaped, and "After Received" on
// standard output. Any other value, or
// the end of the channel (run released, page gone), ends it quietly. The page defaults to the
// component current at the call: the one starting the prompt. Never fails.
asio::awaitable<void> ipc_listener(std::string snippet, ui::Owner page = ui::Owner::current());

// The task a prompt button starts: one listener on a fresh run.
asio::awaitable<void> prompt_listener(std::string snippet, ui::Owner page = ui::Owner::current());

}  // namespace tallisk::bridge
