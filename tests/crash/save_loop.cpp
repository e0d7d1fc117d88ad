// tallisk-save-loop KIND FOLDER FIRST: saves versions FIRST, FIRST + 1, ... of one kind of file
// into FOLDER until it is killed. Before each write starts and after it ends it writes
// "begin WHAT N" and "end WHAT N" straight to standard output, so whoever kills it knows which
// write was under way. A write that fails prints "failed WHAT N" and ends the loop with status 1.
#include "tests/crash/save_subjects.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// One write(2) per line: no stdio buffer holds a line back when the kill comes.
void tell(std::string_view event, std::string_view what, std::uint64_t version) {
  const std::string line = fmt::format("{} {} {}\n", event, what, version);
  for (std::size_t sent = 0; sent < line.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + sent, line.size() - sent);
    if (n < 0) std::_Exit(3);
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || tallisk::crash::subjects_of(argv[1]).empty()) {
    fmt::print(stderr, "usage: tallisk-save-loop project|settings|exports FOLDER FIRST\n");
    return 2;
  }
  const auto subjects = tallisk::crash::subjects_of(argv[1]);
  const std::string folder = argv[2];
  for (std::uint64_t version = std::strtoull(argv[3], nullptr, 10);; ++version) {
    for (const auto& subject : subjects) {
      tell("begin", subject.what, version);
      if (!subject.save(folder, version)) {
        tell("failed", subject.what, version);
        return 1;
      }
      tell("end", subject.what, version);
    }
  }
}
