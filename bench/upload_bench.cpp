// upload_bench FILE URL
//
// Uploads FILE once to URL through service::spawn_upload_task, as the program does, and prints
// the wall time, the resident memory once start-up is done, and the process's peak.

#include "bench/resident_memory.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/async/worker.hpp"
#include "platform/http/client.hpp"
#include "service/upload.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using namespace tallisk;

asio::awaitable<void> drain(async::Receiver<service::UploadProgress> receiver,
                            service::UploadProgress& last, bool& ended) {
  while (std::optional<service::UploadProgress> pair = co_await receiver.receive()) {
    last = *pair;
  }
  ended = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: upload_bench FILE URL\n", stderr);
    return 2;
  }
  // An idle program already has its worker thread and has loaded libcurl, so neither counts
  // towards what the upload costs.
  async::worker_context();
  { http::Client warm_up; }
  async::testing::run_pending();
  const long idle_kib = bench::resident_kib();

  const auto start = std::chrono::steady_clock::now();
  service::UploadProgress last;
  bool ended = false;
  async::Scope scope;
  scope.spawn(drain(service::spawn_upload_task(argv[1], argv[2], "bench", {{"att_id", "bench"}}),
                    last, ended));
  // The test driver's safety limit would cut a slow upload short, so it gets an hour.
  if (!async::testing::run_until([&] { return ended; }, std::chrono::hours(1))) {
    std::fputs("upload_bench: the progress channel never ended\n", stderr);
    return 1;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const bool ok = last.total > 0 && last.sent == last.total;
  std::printf("%.3f s %ld KB peak %ld KB idle %s\n", wall.count(), usage.ru_maxrss, idle_kib,
              ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
