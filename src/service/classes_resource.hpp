// The lists a workspace project's reference is picked from: the teacher's classes and the
// assessments of one class.
#pragma once

#include "model/service_records.hpp"
#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tallisk::service {

// UI thread. Code 0: "Classes fetched" and the classes in the service's order. Any other code
// ("Failed to fetch classes: code={}") or a failed call ("fetch_classes error: {:?}" on standard
// error): none, and the page keeps the list it has.
asio::awaitable<std::optional<std::vector<ClassItem>>> classes_resource(Addresses addresses,
                                                                        std::string api_key);

// UI thread. The same for the class's assessments: "Assessment fetched", "Failed to fetch
// assessment: code={}", "fetch_assessment error: {:?}".
asio::awaitable<std::optional<std::vector<AssItem>>> assessment_list(Addresses addresses,
                                                                     std::string api_key,
                                                                     std::string class_id);

}  // namespace tallisk::service
