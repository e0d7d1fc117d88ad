// The project-file reader on any bytes a ".bvp" file may hold, and the gzip reader under it.
#include "check.hpp"

#include "platform/crypto/gzip.hpp"
#include "platform/fs/files.hpp"
#include "platform/json/read.hpp"
#include "platform/log/log.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"
#include "store/sealed.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using fuzz::check;

// Stands in for the page: ignores the file-open title and records each navigation, so check_open
// can require exactly one route.
class NoPage final : public store::ProjectOpenView {
 public:
  void set_file_open(std::string) override {}
  void navigate_to(Route route) override { routes.push_back(route); }

  std::vector<Route> routes;
};

// One file per process, rewritten for every input and removed at exit.
struct InputFile {
  // Starts as the mkstemp template; mkstemp rewrites its XXXXXX in place through the string's own
  // buffer.
  std::string path;

  InputFile()
      : path((std::filesystem::temp_directory_path() / "project_file_fuzz.XXXXXX").string()) {
    // Only the created name is kept; the descriptor is closed at once, because each input is
    // written by path.
    const int fd = mkstemp(path.data());
    check(fd >= 0, "cannot create the input file");
    close(fd);
  }
  ~InputFile() { fs::remove_quietly(path); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

// Set before every open, so that a failed open shows as this project left in place.
ProjectFile untouched() {
  ProjectFile project;
  project.name = "untouched";
  return project;
}

void check_open(std::span<const std::uint8_t> bytes) {
  // Static, so every input reuses one file, made on the first call and removed at process exit.
  static const InputFile input;
  check(fs::write_file(input.path, bytes, fs::Access::by_umask).has_value(),
        "cannot write the input file");
  // Reset before each open, so a failed open shows as this project still being in place.
  store::APP_PROJECT.replace(untouched());
  NoPage page;
  {
    // Keeps the open's log lines out of the fuzzer's output while it runs.
    log::LogCapture quiet;
    store::open_project_file(input.path, page, store::Notices{});
  }
  // Whatever the bytes, the open must navigate exactly once, to TabNew.
  check(page.routes == std::vector{Route::TabNew},
        "opening did not end on the workspace page once");

  const auto opened = store::APP_PROJECT.copy();
  check(opened.has_value(), "opening left no project");
  // Bytes that read as a plain project must be taken unchanged. Bytes that do not, yet are shorter
  // than a nonce, cannot be sealed and must leave the project alone; longer bytes are not checked
  // here.
  if (auto plain = json::from_json<ProjectFile>(bytes)) {
    check(*opened == *plain, "a plain project file was not taken as it reads");
  } else if (bytes.size() < store::nonce_size) {
    check(*opened == untouched(), "a file too short to be sealed replaced the project");
  }
}

// Whatever gunzip accepts survives our own compression unchanged.
void check_gunzip(std::span<const std::uint8_t> bytes) {
  // An error must carry a message; only accepted bytes go on to the round trip.
  auto unpacked = crypto::gunzip(bytes);
  if (!unpacked) {
    check(!unpacked.error().empty(), "a gunzip error without a message");
    return;
  }
  // Compresses the unpacked bytes again with our own encoder, then requires gunzip to return them
  // exactly.
  crypto::GzipEncoder encoder;
  check(encoder.write(*unpacked).has_value(), "cannot compress what gunzip gave");
  auto stream = encoder.finish();
  check(stream.has_value(), "cannot finish compressing what gunzip gave");
  auto again = crypto::gunzip(*stream);
  check(again.has_value(), "gunzip refuses our own stream");
  check(*again == *unpacked, "our own stream unpacks to different bytes");
}

}  // namespace
}  // namespace tallisk

// Each input goes through the opening check first, then the gzip round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  tallisk::check_open(bytes);
  tallisk::check_gunzip(bytes);
  return 0;
}
