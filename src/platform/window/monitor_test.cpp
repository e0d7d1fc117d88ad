#include "platform/window/monitor.hpp"

#include <gtest/gtest.h>

namespace tallisk::window {
namespace {

struct PlacementCase {
  std::uint32_t width, height;
  std::int32_t x, y;
};

TEST(WindowPosition, PlacesTheWindowByTheMonitorSize) {
  const PlacementCase cases[] = {
      {1920, 1080, 560, 144},
      {1366, 768, 283, 51},
      {2560, 1440, 880, 252},
      {1280, 720, 240, 36},
      {800, 600, 0, 0},
      // Narrower or lower than 800 x 600: that coordinate is 0.
      {640, 480, 0, 0},
      {799, 1080, 0, 144},
      {1920, 599, 560, 0},
      // The vertical margin is taken against 600, not the inner height 650.
      {800, 650, 0, 15},
      // dy = 7: 3 - 1; dy = 480: 240 - 96.
      {800, 607, 0, 2},
      {801, 1080, 0, 144},
      {0, 0, 0, 0},
      {4294967295u, 4294967295u, 2147483247, 1288490008},
  };
  for (const PlacementCase& c : cases) {
    const WindowPosition at = window_position(c.width, c.height);
    EXPECT_EQ(at.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(at.y, c.y) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace tallisk::window
