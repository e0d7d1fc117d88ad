// The process's resident memory, for benchmarks that print what a step costs in memory.
#pragma once

#include <fstream>
#include <string>

namespace tallisk::bench {

// The VmRSS line of /proc/self/status, in KiB; -1 when it cannot be read.
inline long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

}  // namespace tallisk::bench
