// The list a list reply carries, with the three lines its caller prints for the outcome.
#pragma once

#include "platform/log/log.hpp"
#include "service/calls.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace tallisk::service {

// The starts of the lines: "Classes fetched", "Failed to fetch classes: code=" (the code
// follows), "fetch_classes error: " (the error's debug text follows).
struct ListLines {
  std::string_view fetched;
  std::string_view refused;
  std::string_view failed;
};

// Code 0: the reply's list in the service's order. Another code (standard output) or a failed
// call (standard error): none, so the caller keeps the list it has.
template <class Reply>
std::optional<decltype(Reply::result)> listed(CallResult<Reply> reply, const ListLines& lines) {
  if (!reply) {
    log::err("{}{}", lines.failed, reply.error().debug_text());
    return std::nullopt;
  }
  if (reply->code != 0) {
    log::out("{}{}", lines.refused, reply->code);
    return std::nullopt;
  }
  log::out(lines.fetched);
  return std::move(reply->result);
}

}  // namespace tallisk::service
