// tallisk-standin [--port N] [--scenario NAME]
//
// Serves the stand-in marking service on 127.0.0.1 until SIGINT or SIGTERM, so that the program
// can be tried without an account: point its service host at the printed origin. It also serves
// the page's web fonts and icons from the repository's node_modules: point the font and icon
// hosts there too, and the page looks as it does online.
//   happy    every call succeeds; marking is done at the second poll
//   slow     the same, each answer a second late
//   failing  every answer is status 500
// and the faults of a teacher's job, one kind per run (see fault_scenarios.hpp):
//   server-error          the first call to each workspace endpoint answers status 500
//   html-error-page       ... a proxy's HTML page, status 502
//   truncated-json        ... status 200 with its JSON cut off
//   dropped-connection    ... loses its connection, the upload while it sends the file
//   marking-never-done    marking stays pending for ever
//   unreachable-at-start  nothing listens for the first 15 seconds; then every call succeeds

#include "tests/standin/fault_scenarios.hpp"
#include "tests/standin/standin.hpp"
#include "tests/standin/web_fonts.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace tallisk::standin;

std::string usage() {
  std::string text = "usage: tallisk-standin [--port N] [--scenario happy|slow|failing";
  for (const FaultScenario& scenario : fault_scenarios()) text += "|" + std::string(scenario.name);
  return text + "]\n";
}

bool is_scenario(const std::string& name) {
  return name == "happy" || name == "slow" || name == "failing" || fault_named(name).has_value();
}

struct Arguments {
  int port = 0;
  std::string scenario = "happy";
};

std::optional<int> parse_port(const std::string& text) {
  try {
    std::size_t used = 0;
    const int port = std::stoi(text, &used);
    if (used == text.size() && port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (option == "--port") {
      const auto port = parse_port(value);
      if (!port) return std::nullopt;
      arguments.port = *port;
    } else if (option == "--scenario" && is_scenario(value)) {
      arguments.scenario = value;
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

// The service's usual answers are the happy path, marking done at the second poll.
void apply_scenario(StandinService& service, const std::string& scenario) {
  if (scenario == "slow") service.set_answer_everywhere({.delay = std::chrono::seconds(1)});
  if (scenario == "failing") {
    service.set_answer_everywhere({.status = 500,
                                   .body = "Internal Server Error",
                                   .headers = {{"Content-Type", "text/plain"}}});
  }
  if (const auto fault = fault_named(scenario)) apply_fault_scenario(service, *fault);
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) {
    std::cerr << usage();
    return 2;
  }

  // Blocked before the service starts its threads, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  if (arguments->scenario == "unreachable-at-start") {
    std::cout << "Nothing listens for " << unreachable_for.count() << " seconds" << std::endl;
    const timespec closed_for{.tv_sec = unreachable_for.count(), .tv_nsec = 0};
    if (sigtimedwait(&stop_signals, nullptr, &closed_for) > 0) return 0;
  }
  try {
    StandinService service({.port = arguments->port, .web_libraries = repository_web_libraries()});
    apply_scenario(service, arguments->scenario);
    std::cout << "Stand-in marking service on " << service.origin() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
