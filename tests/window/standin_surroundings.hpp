// What the whole program needs around it in a window test: a fresh XDG data home (never the
// user's own data folder), the stand-in service, and the environment that points the program
// at both. Set in this process's environment, so a program started from here gets the same.
#pragma once

#include "tests/service/standin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tallisk::window::testing {

struct StandinSurroundings {
  StandinSurroundings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallisk-window-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    xdg_data_home = pattern;
    service = std::make_unique<standin::StandinService>();
    setenv("XDG_DATA_HOME", xdg_data_home.c_str(), 1);
    setenv("TALLISK_SERVICE_HOST", service->origin().c_str(), 1);
    // No network in tests: the font and icon stylesheets fail at once.
    setenv("TALLISK_FONT_HOST", "http://127.0.0.1:9", 1);
    setenv("TALLISK_ICON_HOST", "http://127.0.0.1:9", 1);
  }
  ~StandinSurroundings() {
    service.reset();
    if (!xdg_data_home.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(xdg_data_home, ignored);
    }
  }
  StandinSurroundings(const StandinSurroundings&) = delete;
  StandinSurroundings& operator=(const StandinSurroundings&) = delete;

  bool ready() const { return service != nullptr; }

  std::filesystem::path xdg_data_home;
  std::unique_ptr<standin::StandinService> service;
};

}  // namespace tallisk::window::testing
