/*
 * Runs the longer submission actions against the service. These are manual marking with its
 * waiting notice and button state, deleting a row locally and also remotely when the service knows
 * it, and saving a name. Each task takes the sid by value and writes rows only through the row
 * operations, so a row removed while a call is pending is simply not found. Feedback to the user
 * goes through bridge notices and small scripts run in the page.
 */
#include "view/workspace/submission_tasks.hpp"

#include "bridge/notify.hpp"
#include "bridge/page_helpers.hpp"
#include "platform/log/log.hpp"
#include "platform/log/records.hpp"
#include "platform/text/escape.hpp"
#include "service/calls.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/marking.hpp"
#include "view/workspace/timer.hpp"

#include "generated/asset_names.hpp"

#include <fmt/format.h>

#include <utility>

namespace tallisk::workspace {
namespace {

// Where the deletion's log records go.
constexpr std::string_view delete_log_target = "vorlane_tallisk::lib::util";

// The button's element id is bmanual_ followed by the sid, which is escaped for the single-quoted
// argument of getElementById.
void set_manual_button(std::string_view sid, bool disabled) {
  bridge::run_in_page(fmt::format(" document.getElementById('bmanual_{}').disabled = {}; ",
                                  text::escape_script_string(sid, text::Quote::single_quote),
                                  disabled ? "true" : "false"));
}

std::string waiting_text() {
  return fmt::format(
      "<img src='{}' style='width: 36px; height: 36px; margin-right: 0px;'> Doing manual marking "
      "please wait...",
      assets::asset_url(assets::loading_svg));
}

// The marking failed or was refused: the page hears why, and the button is usable again.
void show_marking_failure(std::string_view sid, const MarkingOutcome& marking) {
  using Step = MarkingOutcome::Step;
  // A failed mark only re-enables the button. A refusal also warns with the service's message,
  // which is empty when none was sent. Any other step is a polling failure, and its notice comes
  // from polling_failure_notice.
  if (marking.step == Step::mark_failed) {
    set_manual_button(sid, false);
  } else if (marking.step == Step::mark_refused) {
    set_manual_button(sid, false);
    bridge::notify("warning", store::notice_text(marking.message.value_or("")));
  } else {
    const NoticeOf failure = polling_failure_notice(marking);
    bridge::notify(failure.kind, failure.text);
    set_manual_button(sid, false);
  }
}

// Decided by the first row with the sid alone.
bool known_to_service(const std::vector<ProjectEntries>& rows, std::string_view sid) {
  const ProjectEntries* first = first_row_with_sid(rows, sid);
  // A row the service has seen, as uploaded, marked or name-saved, needs a remote delete, but a
  // purely local row does not.
  return first != nullptr && (first->is_uploaded || first->is_marked || first->is_name_saved);
}

}  // namespace

asio::awaitable<void> manual_mark_task(std::string sid, EntriesCell entries) {
  const std::string api_key = store::current_api_key();
  const service::Addresses addresses = kit::service_addresses();
  // The button is disabled before the lasting notice appears. It is re-enabled on each exit from
  // the task, either through show_marking_failure or on the last line.
  set_manual_button(sid, true);
  const std::string waiting = waiting_text();
  log::out("MSG = {}", waiting);
  show_lasting_notice("warning", waiting);
  const MarkingOutcome marking = co_await mark_and_wait(addresses, api_key, sid);
  if (marking.step != MarkingOutcome::Step::marked) {
    show_marking_failure(sid, marking);
    co_return;
  }

  // After a manual mark only the feedback text is stored, and the row's score is left as it was.
  service::CallResult<std::string> feedback =
      co_await service::fetch_feedback(addresses, service::feedback_id(sid));
  // A row deleted while it was marked is not found: then nothing was synced.
  bool synced = false;
  if (feedback) {
    synced = change_rows_with_sid(entries, sid, [&](ProjectEntries& row) { row.data = *feedback; });
  } else {
    log::err("fetch_feedback error: {}", feedback.error().debug_text());
  }
  // The timer and notices are closed whether or not the fetch worked, but the success notice needs
  // a row that took the feedback.
  stop_timer();
  close_notices();
  if (synced) bridge::notify("success", "Submission Marked and feedback synced");
  set_manual_button(sid, false);
}

asio::awaitable<void> delete_task(std::string sid, EntriesCell entries) {
  // The local rows are removed at the end even when the remote call fails or is skipped, and its
  // outcome is only logged.
  if (known_to_service(entries.peek(), sid)) {
    service::CallResult<BaseResp> reply =
        co_await service::fetch_del(kit::service_addresses(), store::current_api_key(), sid);
    // The sid may come from a project file and the error quotes the service: both as text.
    const std::string shown_sid = text::escape_controls(sid);
    if (!reply) {
      log::record(log::Level::error, delete_log_target,
                  fmt::format("API call fetch_del failed for {}: {}", shown_sid,
                              text::escape_controls(reply.error().display_text())));
    } else if (reply->code == 0) {
      // Code 0 counts as success. Any other code is logged at error level together with the
      // service's message.
      log::record(log::Level::info, delete_log_target,
                  fmt::format("fetch_del successful for {}: {}", shown_sid,
                              json::debug_text(reply->message)));
    } else {
      log::record(log::Level::error, delete_log_target,
                  fmt::format("Failed to parse JSON response from fetch_del for {}: {}", shown_sid,
                              json::debug_text(reply->message)));
    }
  }
  remove_rows_with_sid(entries, sid);
}

asio::awaitable<void> save_name_task(std::string sid, std::string name, EntriesCell entries) {
  service::CallResult<BaseResp> reply =
      co_await service::fetch_save(kit::service_addresses(), store::current_api_key(), sid, name);
  if (!reply) {
    log::err("fetch_save error: {}", reply.error().debug_text());
    co_return;
  }
  // A nonzero code means the service refused the name. The warning shows its message, and no row
  // changes.
  if (reply->code != 0) {
    bridge::notify("warning", store::notice_text(reply->message.value_or("")));
    co_return;
  }
  // The success notice follows whether or not a row with the sid is still there.
  change_rows_with_sid(entries, sid, [&](ProjectEntries& row) { row.name = name; });
  bridge::notify("success", "Name saved and synced");
}

}  // namespace tallisk::workspace
