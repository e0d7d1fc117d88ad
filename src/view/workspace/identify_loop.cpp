/*
 * Identifies students' names for uploaded rows. identify_task hands run_passes a row filter and a
 * per-row coroutine. For each row, the coroutine shows a progress entry, asks the service for the
 * name by the row's sid, writes the outcome into the row, waits, and then drops the progress
 * entry. The API key and addresses are read once, before any pass.
 */
#include "platform/async/sleep.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "service/calls.hpp"
#include "store/app_state.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/batch_loops.hpp"

#include <chrono>

namespace tallisk::workspace {
namespace {

using namespace std::chrono_literals;

bool waits_for_name(const ProjectEntries& row) { return row.is_uploaded && !row.is_processing; }

}  // namespace

asio::awaitable<void> identify_task(EntriesCell entries, ProgressCell progress,
                                    LoopFlags<SigToolIdentify, SigToolCancelIdentify> flags) {
  const std::string api_key = store::current_api_key();
  const service::Addresses addresses = kit::service_addresses();
  auto work = [=](ProjectEntries row) -> asio::awaitable<void> {
    const std::string name = shown_file_name(row);
    log::out("Selecting {} {}", text::escape_controls(row.path), text::escape_controls(name));
    set_progress(progress, row.id, {.name = name, .progress = 99.0});
    log::out("Progress set {}", json::debug_text(progress.peek()));

    std::string found_name;
    bool found = false;
    bool failed = false;
    service::CallResult<IdentResp> answer =
        co_await service::fetch_ident(addresses, api_key, row.sid);
    if (!answer) {
      failed = true;
      flags.ask_stop();
      bridge::notify("warning", "Unexpected issue arise while identifying");
      log::err("fetch_ident error: {}", answer.error().debug_text());
    } else if (answer->code == 0 && answer->result) {
      found_name = *answer->result;
      found = answer->is_found;
    }
    change_rows_with_id(entries, row.id, [&](ProjectEntries& done) {
      done.is_processing = false;
      // On failure only is_processing is cleared. is_uploaded stays true, so the row matches
      // waits_for_name again on a later run.
      if (failed) return;
      done.is_name_saved = true;
      done.is_uploaded = false;
      if (found_name.empty()) {
        done.is_auto_name = false;
      } else {
        done.name = found_name;
        done.is_auto_name = found;
      }
    });
    // The progress entry, left at 99, stays for 1.5 s before it is removed.
    co_await async::sleep_for(1500ms);
    remove_progress(progress, row.id);
    log::out("Progress renoved");
  };
  co_await run_passes(entries, flags, waits_for_name, work,
                      {.stopped = "Identification stopped",
                       .done = "All recent uploaded files have been identified"});
}

}  // namespace tallisk::workspace
