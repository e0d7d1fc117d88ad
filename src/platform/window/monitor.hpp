// Where the window opens: the primary monitor's full rectangle and the placement rule.
#pragma once

#include "platform/result.hpp"

#include <cstdint>
#include <string>

namespace tallisk::window {

struct MonitorSize {
  std::uint32_t width;
  std::uint32_t height;
};

struct WindowPosition {
  std::int32_t x;
  std::int32_t y;
};

// Pure. The window's top-left corner in physical pixels on a W x H monitor: the margins are
// taken against 800 x 600 (not the 650 of the inner height), x = dx/2, y = dy/2 - dy/5.
WindowPosition window_position(std::uint32_t width, std::uint32_t height);

// UI thread; opens the display on first use. The full rectangle (not the work area) of the
// primary monitor, or of the one holding the screen origin, in physical pixels.
Result<MonitorSize, std::string> primary_monitor_size();

}  // namespace tallisk::window
