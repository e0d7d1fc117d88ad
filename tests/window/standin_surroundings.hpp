// What the whole program needs around it in a window test: a fresh XDG data home (never the
// user's own data folder), the stand-in service, and the environment that points the program
// at both. Set in this process's environment, so a program started from here gets the same.
// The stand-in also hosts the page's web fonts and icons, so that the page and its screenshots
// look as the program does online.
#pragma once

#include "tests/service/standin.hpp"
#include "tests/service/web_fonts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tallisk::window::testing {

inline std::unique_ptr<standin::StandinService> start_standin_with_web_fonts() {
  return std::make_unique<standin::StandinService>(
      standin::StandinOptions{.web_libraries = standin::repository_web_libraries()});
}

inline void point_program_at(const standin::StandinService& service, const std::filesystem::path& xdg_data_home) {
  const std::string origin = service.origin();
  setenv("XDG_DATA_HOME", xdg_data_home.c_str(), 1);
  setenv("TALLISK_SERVICE_HOST", origin.c_str(), 1);
  setenv("TALLISK_FONT_HOST", origin.c_str(), 1);
  setenv("TALLISK_ICON_HOST", origin.c_str(), 1);
}

struct StandinSurroundings {
  StandinSurroundings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallisk-window-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    xdg_data_home = pattern;
    service = start_standin_with_web_fonts();
    point_program_at(*service, xdg_data_home);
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
