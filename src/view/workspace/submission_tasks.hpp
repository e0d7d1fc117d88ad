// The single-submission tasks a row's confirmation dialog starts through the page's message
// methods: marking again, deleting and saving a corrected name. UI thread only, as tasks of the
// workspace page, which provides the timer cells. Each changes the rows in one step (rows.hpp).
#pragma once

#include "model/records.hpp"
#include "view/workspace/rows.hpp"

#include <asio/awaitable.hpp>

#include <string>

namespace tallisk::workspace {

// "do_manual": marks the submission again, waits for the marking and puts the fresh feedback
// into every row with the sid. The row's button is disabled meanwhile.
asio::awaitable<void> manual_mark_task(std::string sid, EntriesCell entries);

// "do_delete_local": deletes the submission on the service when its first row says the service
// knows it, then removes every row with the sid whatever the answer. Shows and prints nothing:
// the outcome goes to the log records only.
asio::awaitable<void> delete_task(std::string sid, EntriesCell entries);

// "do_save_name": saves the corrected name and puts it into every row with the sid.
asio::awaitable<void> save_name_task(std::string sid, std::string name, EntriesCell entries);

}  // namespace tallisk::workspace
