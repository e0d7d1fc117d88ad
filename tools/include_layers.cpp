// Test tool: fails when a file of src/ includes from a layer above its own, or from a folder of
// its rank beside it, or when the platform's modules include each other in a circle.
//   include_layers SRC_DIR
#include "layers.hpp"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: include_layers SRC_DIR\n";
    return 2;
  }
  const std::vector<std::string> faults = tallisk::layers::include_faults(argv[1], {});
  for (const std::string& fault : faults) std::cerr << fault << "\n";
  return faults.empty() ? 0 : 1;
}
