// The one handler of every bridge message: reads it as an Incoming, runs the method of that
// name and returns. UI thread only. The page is the component whose listener received the
// message: the cells, router, notices and tasks a method uses are that page's.
#pragma once

#include "bridge/page_message.hpp"
#include "platform/ui/context.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallisk::bridge {

// Runs the message as it was read. Never fails: unreadable messages and payloads get one line
// on standard error, unknown names "Unknown IPC method: {}" on standard output. Workspace
// methods that arrive from a page without a workspace (no WorkspaceMethods provided) say so on
// standard error and do nothing.
void dispatch_message(const PageMessage& message, const ui::Owner& page);

// Reads the text (read_page_message) and runs it.
void handle_ipc_message(std::string_view text, const ui::Owner& page);

// The names that have a method, in the order the table lists them; any other name is unknown.
std::vector<std::string_view> method_names();

}  // namespace tallisk::bridge
