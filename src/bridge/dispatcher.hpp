// The one handler of every bridge message: reads it as an Incoming, runs the method of that
// name and returns. UI thread only, inside the listener task of the page that started the
// prompt, so the cells it looks up are that page's.
#pragma once

#include <string>
#include <string_view>

namespace tallisk::bridge {

// Never fails: unreadable messages and payloads get one line on standard error, unknown names
// "Unknown IPC method: {}" on standard output. Workspace methods that arrive from a page
// without a workspace say so on standard error and do nothing.
void handle_ipc_message(std::string_view text);

// Starts the delete task for the sid on the page's rows, as a task of the current component.
void spawn_delete_local(std::string sid);

}  // namespace tallisk::bridge
