#include "platform/async/sleep.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "service/calls.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/batch_loops.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/marking.hpp"
#include "view/workspace/timer.hpp"

#include <chrono>
#include <optional>

namespace tallisk::workspace {
namespace {

using namespace std::chrono_literals;

bool waits_for_marking(const ProjectEntries& row) {
  return row.is_name_saved && !row.is_marked && !row.is_processing;
}

void set_known_progress(const ProgressCell& progress, const std::string& id, double value) {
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
  stop_timer();
  co_return feedback;
}

}  // namespace

asio::awaitable<void> mark_task(EntriesCell entries, ProgressCell progress,
                                LoopFlags<SigToolMark, SigToolCancelMark> flags) {
  const std::string api_key = store::current_api_key();
  const service::Addresses addresses = kit::service_addresses();
  auto work = [=](ProjectEntries row) -> asio::awaitable<void> {
    const std::string name = shown_file_name(row);
    log::out("Selecting {} {}", text::escape_controls(row.path), text::escape_controls(name));
    set_progress(progress, row.id, {.name = name, .progress = 30.0});
    log::out("Progress set {}", json::debug_text(progress.peek()));

    // Every failure leaves the row unmarked and ends the loop after this pass.
    bool failed = false;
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
      }
    }
    co_await async::sleep_for(2s);
    remove_progress(progress, row.id);
    log::out("Progress removed");
    if (!failed) close_notices();
  };
  co_await run_passes(entries, flags, waits_for_marking, work,
                      {.stopped = "Marking process stopped",
                       .done = "All recent identified files have been marked"});
}

}  // namespace tallisk::workspace
