// The include check: every #include "..." in src/ points into the file's own layer or one below
// it, and the platform's modules include each other without a circle.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::layers {

// An include that runs up a layer, allowed for now: the file (relative to src/) and what it
// includes, as written.
struct AllowedInclude {
  std::string_view file;
  std::string_view include;
};

// The faults of the tree under src, one line each ("file:line: why"), in path order. Tests
// (*_test.cpp and testing/ folders) may include anything and are not read. An allowed include
// that no longer breaks the layers is a fault too, so the list shrinks as the tree heals.
std::vector<std::string> include_faults(const std::filesystem::path& src,
                                        std::span<const AllowedInclude> allowed);

}  // namespace tallisk::layers
