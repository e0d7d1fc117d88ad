// The parts of an absolute URL that the client acts on: whether it may be requested at all, where
// a redirect's Location leads from it, and whose origin it is.
#pragma once

#include "platform/result.hpp"

#include <optional>
#include <string>

namespace tallisk::http {

// Any thread. What is wrong with `url` for a request: it does not parse, has no scheme, or its
// scheme is not http or https; nothing when it is fine.
std::optional<std::string> url_problem(const std::string& url);

// Any thread. `reference` (absolute or relative, as a Location header holds it) resolved against
// `base`; libcurl's words when it does not parse.
Result<std::string, std::string> resolve_reference(const std::string& base,
                                                   const std::string& reference);

// Any thread. Same scheme, host and port, a default port counting as written out; false when
// either does not parse.
bool same_origin(const std::string& a, const std::string& b);

// Any thread. Whether the scheme is https.
bool is_https(const std::string& url);

}  // namespace tallisk::http
