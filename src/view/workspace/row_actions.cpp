/*
 * Turns a row's clicks into page work. The three confirmations send a small script, naming a page
 * function and the escaped sid, through the bridge listener. Viewing feedback opens the service's
 * feedback page with a one-shot page script, and the file link hands the path to the desktop's
 * default application. Sync fetches the feedback, parses it, derives the total score and writes
 * both into every row with the sid. Click handlers only spawn the tasks, and spawn_for_page
 * decides whether a task belongs to the page or to the row.
 */
#include "view/workspace/row_actions.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "platform/fs/desktop.hpp"
#include "platform/json/read.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/ui.hpp"
#include "service/calls.hpp"
#include "view/kit/page_script.hpp"
#include "view/kit/service_addresses.hpp"

#include <fmt/format.h>

#include <limits>
#include <string_view>
#include <utility>

namespace tallisk::workspace {
namespace {

std::string script_literal(std::string_view text) {
  // The sid sits between single quotes in page scripts, so it is escaped for that quote. A quote
  // or backslash in it then cannot end the literal early.
  return text::escape_script_string(text, text::Quote::single_quote);
}

// " askSave('SUB_...'); "
std::string ask_snippet(std::string_view function, std::string_view sid) {
  return fmt::format(" {}('{}'); ", function, script_literal(sid));
}

// The service's feedback page of the submission.
std::string feedback_address(std::string_view base_url, std::string_view sid) {
  // The id from feedback_id is escaped again as one path segment. Slashes, '?' and '#' in a sid
  // therefore stay inside that segment and cannot reach another address.
  return fmt::format("{}/feedback/{}", base_url,
                     text::escape_path_segment(service::feedback_id(sid)));
}

// A task of the page when the row stands in one, else of the row.
void spawn_for_page(asio::awaitable<void> task) {
  // Inside a workspace page the task is spawned under the page's owner, so deleting the row that
  // was clicked does not end the task or release its dialog. Outside a page the task is spawned
  // where the click ran.
  if (const auto page = ui::try_use_context<WorkspacePage>()) {
    page->owner.within([&task] { ui::spawn(std::move(task)); });
  } else {
    ui::spawn(std::move(task));
  }
}

}  // namespace

void on_save_name(const std::string& sid) { spawn_for_page(ask_save_task(sid)); }
void on_remove_entry(const std::string& sid) { spawn_for_page(ask_delete_local_task(sid)); }
void on_manual_mark(const std::string& sid) { spawn_for_page(ask_manual_task(sid)); }
void on_sync_entry(const std::string& sid, EntriesCell entries) {
  spawn_for_page(sync_entry_task(sid, std::move(entries)));
}

void on_view_feedback(const std::string& sid) {
  kit::run_page_script(
      fmt::format(" window.open('{}','_blank'); ",
                  script_literal(feedback_address(kit::service_addresses().base_url(), sid))));
}

void on_open_entry_file(const std::string& path) {
  // A failure is only logged, and the rows and notices stay as they were.
  auto opened = fs::open_file_with_default_app(path);
  if (!opened)
    log::err("Failed to open file '{}': {}", text::escape_controls(path),
             text::debug_quoted(opened.error()));
}

asio::awaitable<void> ask_save_task(std::string sid) {
  co_await bridge::prompt_listener(ask_snippet("askSave", sid));
}

asio::awaitable<void> ask_delete_local_task(std::string sid) {
  co_await bridge::prompt_listener(ask_snippet("askDeleteLocal", sid));
}

asio::awaitable<void> ask_manual_task(std::string sid) {
  co_await bridge::prompt_listener(ask_snippet("askManual", sid));
}

asio::awaitable<void> sync_entry_task(std::string sid, EntriesCell entries) {
  service::CallResult<std::string> fetched =
      co_await service::fetch_feedback(kit::service_addresses(), service::feedback_id(sid));
  if (!fetched) {
    log::err("fetch_feedback error: {}", fetched.error().debug_text());
    co_return;
  }
  // The text is parsed only to read the score. The rows keep the fetched text itself, not a
  // re-serialized form.
  auto feedback = json::parse_value(*fetched);
  if (!feedback) {
    log::err("Failed to parse JSON into dynamic value: {}", feedback.error().display());
    co_return;
  }
  const std::int64_t score = feedback_score(*feedback);
  // A row deleted while its feedback was fetched is not found: then nothing was synced.
  const bool synced = change_rows_with_sid(entries, sid, [&](ProjectEntries& row) {
    row.score = score;
    row.data = *fetched;
  });
  // When no row has the sid, no notice is shown, whether the row was deleted mid-fetch or never
  // existed.
  if (synced) bridge::notify("success", "Entry data synced from server");
}

std::int64_t feedback_score(const nlohmann::json& feedback) {
  // Each missing or wrongly typed level gives 0. Unsigned is tested first because the JSON library
  // also counts unsigned numbers as integers. For example, 9223372036854775808 is unsigned and
  // above the int64 maximum, so it gives 0. By contrast, 9223372036854775807 passes through, and
  // -7 comes through the signed branch. Values such as 41.5 and "42" are not integers and give 0.
  if (!feedback.is_object()) return 0;
  const auto overall = feedback.find("overall");
  if (overall == feedback.end() || !overall->is_object()) return 0;
  const auto total = overall->find("total_score");
  if (total == overall->end()) return 0;
  if (total->is_number_unsigned()) {
    const auto value = total->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : 0;
  }
  return total->is_number_integer() ? total->get<std::int64_t>() : 0;
}

}  // namespace tallisk::workspace
