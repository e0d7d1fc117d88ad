// For tests: notices that keep each (kind, text) the code under test shows, in order.
#pragma once

#include "store/notices.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::store::testing {

using Notice = std::pair<std::string, std::string>;

// `into` must outlive every copy of the notices.
inline Notices recorded_notices(std::vector<Notice>& into) {
  return Notices(
      [&into](std::string_view kind, std::string_view text) { into.emplace_back(kind, text); });
}

}  // namespace tallisk::store::testing
