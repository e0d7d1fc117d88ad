#include "platform/http/redirect.hpp"

#include "platform/http/url.hpp"

#include <utility>

namespace tallisk::http {

Result<std::optional<Redirect>, std::string> redirect_of(const std::string& method,
                                                         const std::string& url,
                                                         const Response& response) {
  const long status = response.status;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
    return std::optional<Redirect>();
  }
  const std::string location = response.header("Location");
  if (location.empty()) return std::optional<Redirect>();
  Result<std::string, std::string> target = resolve_reference(url, location);
  if (!target) return fail("redirect to an invalid URL (" + target.error() + "): " + location);
  if (std::optional<std::string> problem = url_problem(*target))
    return fail("redirect to " + *target + ": " + *problem);
  if (is_https(url) && !is_https(*target))
    return fail("redirect from https to http refused: " + *target);
  const bool becomes_get =
      status == 303 ? method != "HEAD" : (status == 301 || status == 302) && method == "POST";
  return std::optional<Redirect>(Redirect{.url = std::move(*target), .becomes_get = becomes_get});
}

}  // namespace tallisk::http
