/*
 * Runs the two calls that mark one submission. fetch_mark queues it, then one fetch_poll call,
 * passed the queued answer's message, waits for the result. A transport failure or nonzero code at
 * either stage returns at once, with a Step naming that stage. Only a run that gets past both
 * returns the default outcome, marked.
 */
#include "view/workspace/marking.hpp"

#include "model/service_records.hpp"
#include "platform/log/log.hpp"
#include "service/calls.hpp"
#include "store/notices.hpp"
#include "view/workspace/timer.hpp"

#include <utility>

namespace tallisk::workspace {

asio::awaitable<MarkingOutcome> mark_and_wait(service::Addresses addresses, std::string api_key,
                                              std::string sid) {
  using Step = MarkingOutcome::Step;
  service::CallResult<BaseResp> queued = co_await service::fetch_mark(addresses, api_key, sid);
  if (!queued) {
    std::string error = queued.error().debug_text();
    log::err("fetch_mark error: {}", error);
    co_return MarkingOutcome{.step = Step::mark_failed, .error = std::move(error)};
  }
  if (queued->code != 0)
    co_return MarkingOutcome{.step = Step::mark_refused, .message = queued->message};
  // The timer starts only after the service accepts the mark request. Refusals and failures before
  // that point leave it stopped.
  start_timer();
  service::CallResult<BaseResp> polled =
      co_await service::fetch_poll(addresses, api_key, queued->message.value_or(""));
  if (!polled) {
    std::string error = polled.error().debug_text();
    log::err("fetch_poll error: {}", error);
    co_return MarkingOutcome{.step = Step::poll_failed, .error = std::move(error)};
  }
  if (polled->code != 0)
    co_return MarkingOutcome{.step = Step::poll_refused, .message = polled->message};
  co_return MarkingOutcome{};
}

NoticeOf polling_failure_notice(const MarkingOutcome& outcome) {
  if (outcome.step == MarkingOutcome::Step::poll_failed) {
    return {"error", "Network error during polling: " + store::notice_text(outcome.error)};
  }
  // Every step other than poll_failed gets the warning form, refused polls included.
  return {"warning", outcome.message ? store::notice_text(*outcome.message)
                                     : "Polling failed with an unknown error"};
}

}  // namespace tallisk::workspace
