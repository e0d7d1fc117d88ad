// What a row's buttons and its file link do: the confirmations in the page (answered through
// the bridge), the feedback page, a fresh copy of the feedback, and the document itself.
#pragma once

#include "view/workspace/workspace_cells.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tallisk::workspace {

// Click handlers, from a row's render: each takes the row's values of that render.
void on_save_name(const std::string& sid);
void on_remove_entry(const std::string& sid);
void on_manual_mark(const std::string& sid);
void on_view_feedback(const std::string& sid);
void on_sync_entry(const std::string& sid, EntriesCell entries);
// Prints "Failed to open file '{}': {:?}" on standard error when it cannot be opened.
void on_open_entry_file(const std::string& path);

// The page's confirmations: askSave, askDeleteLocal and askManual with the sid.
asio::awaitable<void> ask_save_task(std::string sid);
asio::awaitable<void> ask_delete_local_task(std::string sid);
asio::awaitable<void> ask_manual_task(std::string sid);

// Fetches the feedback again and puts it, with its total score, into every row of the sid; says
// so only when there was one.
asio::awaitable<void> sync_entry_task(std::string sid, EntriesCell entries);

// overall.total_score when it is an integer within 64 signed bits; 0 for anything else.
std::int64_t feedback_score(const nlohmann::json& feedback);

}  // namespace tallisk::workspace
