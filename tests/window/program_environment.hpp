// The environment of the program that a window test runs, in this process or as a child that
// inherits it: a data folder of the test's own, and the stand-in as the marking service and as
// the host of the page's web fonts and icons, so that the page and its screenshots look as the
// program does online.
#pragma once

#include "tests/service/standin.hpp"
#include "tests/service/web_fonts.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>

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

}  // namespace tallisk::window::testing
