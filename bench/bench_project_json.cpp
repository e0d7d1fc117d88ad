// Writes the benchmark project's plain JSON to a file, so that command-line tools such as
// `gzip -9` can be timed on the very bytes the save compresses.
#include "bench_project.hpp"

#include "platform/fs/files.hpp"
#include "platform/json/write.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  const std::string text = *tallisk::json::to_json(tallisk::bench::bench_project());
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto written = tallisk::fs::write_file(argv[1], bytes, tallisk::fs::Access::by_umask);
      !written) {
    std::fprintf(stderr, "%s: %s\n", argv[1], written.error().text.c_str());
    return 1;
  }
  return 0;
}
