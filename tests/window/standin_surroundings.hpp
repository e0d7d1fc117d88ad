// What the whole program needs around it in a window test: a fresh XDG data home (never the
// user's own data folder), the stand-in service, and the environment that points the program
// at both. Set in this process's environment, so a program started from here gets the same.
// The stand-in also hosts the page's web fonts and icons, so that the page and its screenshots
// look as the program does online.
#pragma once

#include "platform/fs/testing/temp_folder.hpp"
#include "tests/standin/standin.hpp"
#include "tests/standin/web_fonts.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tallisk::window::testing {

// On an ephemeral port unless one is given.
inline std::unique_ptr<standin::StandinService> start_standin_with_web_fonts(int port = 0) {
  return std::make_unique<standin::StandinService>(
      standin::StandinOptions{.port = port, .web_libraries = standin::repository_web_libraries()});
}

// A loopback port that nothing listened on a moment ago.
inline int free_loopback_port() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

inline void point_program_at(const std::string& origin,
                             const std::filesystem::path& xdg_data_home) {
  setenv("XDG_DATA_HOME", xdg_data_home.c_str(), 1);
  setenv("TALLISK_SERVICE_HOST", origin.c_str(), 1);
  setenv("TALLISK_FONT_HOST", origin.c_str(), 1);
  setenv("TALLISK_ICON_HOST", origin.c_str(), 1);
}

struct StandinSurroundings {
  // With `service_later`, nothing listens yet where the program is pointed; start_service()
  // starts the stand-in there.
  explicit StandinSurroundings(bool service_later = false) {
    if (service_later) {
      later_port = free_loopback_port();
      point_program_at("http://127.0.0.1:" + std::to_string(later_port), xdg_data_home);
      return;
    }
    service = start_standin_with_web_fonts();
    point_program_at(service->origin(), xdg_data_home);
  }
  ~StandinSurroundings() { service.reset(); }
  StandinSurroundings(const StandinSurroundings&) = delete;
  StandinSurroundings& operator=(const StandinSurroundings&) = delete;

  bool ready() const { return service != nullptr || later_port > 0; }
  void start_service() { service = start_standin_with_web_fonts(later_port); }

  ::tallisk::fs::testing::TempFolder data_home{"tallisk-window-"};
  std::filesystem::path xdg_data_home = data_home.path();
  std::unique_ptr<standin::StandinService> service;
  int later_port = 0;
};

}  // namespace tallisk::window::testing
