/*
 * Computes where the window opens from the monitor size, and asks GDK for the primary monitor's
 * full size, turned from logical into physical pixels.
 */
#include "platform/window/monitor.hpp"

#include "platform/window/detail/toolkit.hpp"

#include <gtk/gtk.h>

namespace tallisk::window {

WindowPosition window_position(std::uint32_t width, std::uint32_t height) {
  // The arithmetic is unsigned, so below 800 or 600 the margin is clamped to 0 instead of
  // wrapping.
  const std::uint32_t dx = width >= 800 ? width - 800 : 0;
  const std::uint32_t dy = height >= 600 ? height - 600 : 0;
  // On 1920 x 1080, dx = 1120 and dy = 480, so x = 560 and y = 240 - 96 = 144.
  return {static_cast<std::int32_t>(dx / 2), static_cast<std::int32_t>(dy / 2 - dy / 5)};
}

Result<MonitorSize, std::string> primary_monitor_size() {
  if (auto started = detail::start_toolkit(); !started) return fail(started.error());
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // When the display names no primary monitor, the one holding the screen origin is used instead.
  if (monitor == nullptr) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
  if (monitor == nullptr) return fail(std::string("no monitor is connected"));
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (area.width <= 0 || area.height <= 0 || scale <= 0) {
    return fail(std::string("the primary monitor reports no size"));
  }
  // GDK measures in logical pixels; the placement rule wants physical ones.
  return MonitorSize{static_cast<std::uint32_t>(area.width * scale),
                     static_cast<std::uint32_t>(area.height * scale)};
}

}  // namespace tallisk::window
