/*
 * Marks every row whose student name is saved. mark_task hands run_passes a row filter, a per-row
 * coroutine and an end callback. Each pass shows progress, runs mark_and_wait, fetches the
 * feedback once the mark request was accepted, and writes the row as marked only when nothing
 * failed. Any failure calls ask_stop and leaves the row unmarked. The ids of rows marked without
 * feedback gather in one vector, and the end callback warns about those still in the table.
 */
#include "platform/async/sleep.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "service/calls.hpp"
#include "store/app_state.hpp"
#include "store/exports.hpp"
#include "store/notices.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/batch_loops.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/marking.hpp"
#include "view/workspace/timer.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::workspace {
namespace {

using namespace std::chrono_literals;

bool waits_for_marking(const ProjectEntries& row) {
  return row.is_name_saved && !row.is_marked && !row.is_processing;
}

void set_known_progress(const ProgressCell& progress, const std::string& id, double value) {
  // map.at throws for a missing id, so the value is set only while the row's progress entry
  // exists.
  if (!progress.peek().contains(id)) return;
  progress.update([&](ProgressMap& map) { map.at(id).progress = value; });
}

// Polling ended; whatever it said, the feedback is asked for. Empty when that request failed.
asio::awaitable<std::optional<std::string>> fetch_row_feedback(service::Addresses addresses,
                                                               const ProgressCell& progress,
                                                               const ProjectEntries& row) {
  log::out("Fetching Feedback now for {}", text::escape_controls(row.sid));
  set_known_progress(progress, row.id, 75.0);
  co_await async::sleep_for(1500ms);
  std::optional<std::string> feedback;
  service::CallResult<std::string> fetched =
      co_await service::fetch_feedback(addresses, service::feedback_id(row.sid));
  if (fetched) {
    feedback = std::move(*fetched);
  } else {
    log::err("fetch_feedback error: {}", fetched.error().debug_text());
  }
  set_known_progress(progress, row.id, 100.0);
  log::out("Feedback set. All is completed");
  // In mark_task every outcome that started the timer reaches this call. mark_and_wait starts the
  // timer only once the mark request is queued, and each later outcome leads here.
  stop_timer();
  co_return feedback;
}

// Names at most this many rows; the table shows the rest.
constexpr std::size_t named_rows = 10;

// The marked rows, still in the table, whose feedback has not arrived, named by file: Sync
// fetches it again.
void warn_of_missing_feedback(const Entries& rows, const std::vector<std::string>& ids) {
  std::vector<std::string> names;
  std::size_t missing = 0;
  for (const ProjectEntries& row : rows) {
    // Only rows recorded in this run count. Ids no longer in the table are skipped, because the
    // loop walks the current rows.
    if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
    // The row's present data is checked, so feedback that has arrived since drops the row from the
    // warning.
    if (!row.is_marked || store::holds_feedback(row.data)) continue;
    // With 13 missing rows, the first 10 are named and " and 3 more" is appended.
    if (++missing <= named_rows) names.push_back(store::notice_text(shown_file_name(row)));
  }
  if (missing == 0) return;
  std::string listed = fmt::format("{}", fmt::join(names, ", "));
  if (missing > names.size()) listed += fmt::format(" and {} more", missing - names.size());
  bridge::notify(
      "warning",
      fmt::format("The feedback of {} marked {} has not arrived: {}. Use Sync on {} to "
                  "fetch it.",
                  missing, missing == 1 ? "row" : "rows", listed, missing == 1 ? "it" : "them"));
}

}  // namespace

asio::awaitable<void> mark_task(EntriesCell entries, ProgressCell progress,
                                LoopFlags<SigToolMark, SigToolCancelMark> flags) {
  const std::string api_key = store::current_api_key();
  const service::Addresses addresses = kit::service_addresses();
  // Marked this run without their feedback (a failed request, or an error page in its place).
  const auto without_feedback = std::make_shared<std::vector<std::string>>();
  auto work = [=](ProjectEntries row) -> asio::awaitable<void> {
    const std::string name = shown_file_name(row);
    log::out("Selecting {} {}", text::escape_controls(row.path), text::escape_controls(name));
    set_progress(progress, row.id, {.name = name, .progress = 30.0});
    log::out("Progress set {}", json::debug_text(progress.peek()));

    // Every failure leaves the row unmarked and ends the loop after this pass.
    bool failed = false;
    // Only is_processing is cleared. The row keeps is_marked false and matches waits_for_marking
    // on a later run.
    auto fail_pass = [&](std::string_view kind, std::string_view text) {
      change_rows_with_id(entries, row.id,
                          [](ProjectEntries& left) { left.is_processing = false; });
      bridge::notify(kind, text);
      failed = true;
      flags.ask_stop();
    };
    using Step = MarkingOutcome::Step;
    const MarkingOutcome marking = co_await mark_and_wait(addresses, api_key, row.sid);
    if (marking.step == Step::mark_failed) {
      fail_pass("warning", "Network Error occured. Marking stopped.");
    } else if (marking.step == Step::mark_refused) {
      fail_pass("warning", marking.message ? store::notice_text(*marking.message)
                                           : "An unknown error occurred.");
    } else {
      // A failed or refused poll still fetches the feedback, which stops the timer. Because failed
      // is then true, the row is not written.
      if (marking.step != Step::marked) {
        const NoticeOf failure = polling_failure_notice(marking);
        fail_pass(failure.kind, failure.text);
      }
      std::optional<std::string> feedback = co_await fetch_row_feedback(addresses, progress, row);
      if (!failed) {
        change_rows_with_id(entries, row.id, [&](ProjectEntries& done) {
          done.is_processing = false;
          done.is_name_saved = true;
          done.is_uploaded = false;
          if (feedback) done.data = *feedback;
          done.is_marked = true;
        });
        // row is the copy taken when the pass began, so when no feedback was fetched its old data
        // is what gets checked.
        if (!store::holds_feedback(feedback.value_or(row.data)))
          without_feedback->push_back(row.id);
      }
    }
    co_await async::sleep_for(2s);
    remove_progress(progress, row.id);
    log::out("Progress removed");
    // close_notices closes every notice, lasting ones included. A failed pass skips it, so its
    // warning stays shown.
    if (!failed) close_notices();
  };
  // Reads entries only when the run ends, so rows changed or removed during it are seen as they
  // are then.
  auto warn_at_end = [entries, without_feedback] {
    warn_of_missing_feedback(entries.peek(), *without_feedback);
  };
  co_await run_passes(entries, flags, waits_for_marking, work,
                      {.stopped = "Marking process stopped",
                       .done = "All recent identified files have been marked"},
                      warn_at_end);
}

}  // namespace tallisk::workspace
