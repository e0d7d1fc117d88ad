// tallisk-standin [--port N] [--scenario happy|slow|failing]
//
// Serves the stand-in marking service on 127.0.0.1 until SIGINT or SIGTERM, so that the program
// can be tried without an account: point its service host at the printed origin. It also serves
// the page's web fonts and icons from the repository's node_modules: point the font and icon
// hosts there too, and the page looks as it does online.
//   happy    every call succeeds; marking is done at the second poll
//   slow     the same, each answer a second late
//   failing  every answer is status 500

#include "tests/service/standin.hpp"
#include "tests/service/web_fonts.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace tallisk::standin;

constexpr std::string_view usage = "usage: tallisk-standin [--port N] [--scenario happy|slow|failing]\n";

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
    } else if (option == "--scenario" && (value == "happy" || value == "slow" || value == "failing")) {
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
    service.set_answer_everywhere(
        {.status = 500, .body = "Internal Server Error", .headers = {{"Content-Type", "text/plain"}}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) {
    std::cerr << usage;
    return 2;
  }

  // Blocked before the service starts its threads, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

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
