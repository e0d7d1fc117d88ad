// reply_cap_bench
//
// Fetches the credits, as the credits poller does, from a stand-in on loopback whose reply never
// ends, and prints the resident memory once start-up is done, the process's peak, and how the
// call ended.

#include "bench/resident_memory.hpp"
#include "platform/async/block_on.hpp"
#include "platform/async/worker.hpp"
#include "platform/http/client.hpp"
#include "service/calls.hpp"
#include "tests/standin/standin.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

int main() {
  using namespace tallisk;
  standin::StandinService service;
  service.set_answer(standin::endpoint::credits, {.endless_body = true});
  const service::Addresses addresses(service.origin(), service.origin() + "/api");
  // An idle program already has its worker thread and has loaded libcurl, so neither counts
  // towards what the call costs.
  async::worker_context();
  { http::Client warm_up; }
  const long idle_kib = bench::resident_kib();

  const auto start = std::chrono::steady_clock::now();
  const service::CallResult<CreditResp> reply =
      async::block_on(service::fetch_credits(addresses, "bench"));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const bool cut = !reply && reply.error().kind == http::ErrorKind::body;
  std::printf("%.3f s %ld KB peak %ld KB idle %s\n", wall.count(), usage.ru_maxrss, idle_kib,
              cut ? "cut at the cap" : "not cut");
  return cut ? 0 : 1;
}
