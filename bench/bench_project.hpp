// The project every benchmark works on: 10,000 marked submissions shaped like real ones, with
// feedback of a few questions (300 to 600 bytes of JSON) in each `data`.
#pragma once

#include "model/records.hpp"

#include <cstddef>

namespace tallisk::bench {

inline constexpr std::size_t kRows = 10'000;

// Built on first use; the ids are fresh, everything else is the same on every run.
const ProjectFile& bench_project();

}  // namespace tallisk::bench
