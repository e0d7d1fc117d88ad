// Everything start-up prepares before the window opens, in its fixed order.
#pragma once

#include "platform/window/icon.hpp"
#include "platform/window/monitor.hpp"

#include <string>

namespace tallisk::app {

struct Prepared {
  window::Icon icon;
  window::WindowPosition position;
  // The per-user data folder as text: the web view's profile folder and APP_DATA.
  std::string data_folder;
};

// Main thread, before any window exists. Detects the service region, decodes the icon, places
// the window on the primary monitor, creates the data folder, saves the sample project there
// and sets APP_PROJECT and APP_DATA. Every failure of these steps is a fatal stop.
Prepared prepare_start();

}  // namespace tallisk::app
