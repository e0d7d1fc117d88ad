/*
 * Turns each list call into an optional list through `listed`, which yields the list on code 0 and
 * otherwise none, after printing the refusal to standard output or the failed call to standard
 * error.
 */
#include "service/classes_resource.hpp"

#include "service/calls.hpp"
#include "service/list_reply.hpp"

#include <utility>

namespace tallisk::service {

asio::awaitable<std::optional<std::vector<ClassItem>>> classes_resource(Addresses addresses,
                                                                        std::string api_key) {
  // The line starts must follow `ListLines`' field order, because designated initialisers are
  // accepted only in declaration order.
  co_return listed(co_await fetch_classes(std::move(addresses), std::move(api_key)),
                   {.fetched = "Classes fetched",
                    .refused = "Failed to fetch classes: code=",
                    .failed = "fetch_classes error: "});
}

asio::awaitable<std::optional<std::vector<AssItem>>> assessment_list(Addresses addresses,
                                                                     std::string api_key,
                                                                     std::string class_id) {
  // The class id is moved into the call along with the addresses and the key.
  co_return listed(
      co_await fetch_assessment(std::move(addresses), std::move(api_key), std::move(class_id)),
      {.fetched = "Assessment fetched",
       .refused = "Failed to fetch assessment: code=",
       .failed = "fetch_assessment error: "});
}

}  // namespace tallisk::service
