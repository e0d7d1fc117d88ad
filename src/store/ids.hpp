// Random prefixed identifiers and the sample project.
#pragma once

#include "model/records.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace tallisk::store {

// The prefix and the 32 lower-case hex digits of a fresh random version-4 UUID.
std::string new_prefixed_id(std::string_view prefix);

// The project written into the data folder at every start, made at `now`.
ProjectFile sample_project(
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tallisk::store
