// Having one submission marked: the mark request, then polling until the service has finished.
// The mark loop and the manual marking share it; each shows the outcome in its own way.
#pragma once

#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tallisk::workspace {

struct MarkingOutcome {
  enum class Step { mark_failed, mark_refused, poll_failed, poll_refused, marked };
  Step step = Step::marked;
  std::optional<std::string> message{};  // the refusing answer's
  std::string error{};                   // a failed call's debug text
};

// Prints "fetch_mark error: {:?}" or "fetch_poll error: {:?}" when a call fails, and starts the
// workspace timer once the service has queued the marking. UI thread, under the workspace page.
asio::awaitable<MarkingOutcome> mark_and_wait(service::Addresses addresses, std::string api_key,
                                              std::string sid);

struct NoticeOf {
  std::string_view kind;
  std::string text;
};

// What a polling that failed or was refused shows: "Network error during polling: {:?}", or the
// answer's message, or "Polling failed with an unknown error" when it has none.
NoticeOf polling_failure_notice(const MarkingOutcome& outcome);

}  // namespace tallisk::workspace
