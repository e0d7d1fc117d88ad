// The project the benchmarks work on: marked submissions shaped like real ones, with feedback of
// a few questions (300 to 600 bytes of JSON) in each `data`; 10,000 of them, or as many as a
// benchmark asks for (2,000: a large school's year).
#pragma once

#include "model/records.hpp"

#include <cstddef>

namespace tallisk::bench {

inline constexpr std::size_t kRows = 10'000;

// Built on first use of each size; the ids are fresh, everything else is the same on every run.
const ProjectFile& bench_project(std::size_t rows = kRows);

}  // namespace tallisk::bench
