// What the client does with a redirect: the request it sends next, and when it refuses to go on.
#pragma once

#include "platform/http/message.hpp"
#include "platform/result.hpp"

#include <optional>
#include <string>

namespace tallisk::http {

// A Location followed in a row, at most.
inline constexpr int max_redirects = 10;

struct Redirect {
  std::string url;
  // 301 and 302 turn a POST, and 303 anything but HEAD, into a GET without a body; the others
  // (307 and 308 too) send the request again as it was.
  bool becomes_get = false;
};

// Any thread. The next request after `response` to `method` `url`: nothing when the response is
// no redirect to follow (a status other than 301, 302, 303, 307 and 308, or no Location); the
// reason when its Location may not be followed (not an http or https URL, or down from https to
// http).
Result<std::optional<Redirect>, std::string> redirect_of(const std::string& method,
                                                         const std::string& url,
                                                         const Response& response);

}  // namespace tallisk::http
