/*
 * Draws the elapsed seconds as minutes and seconds in a bottom bar, and runs the task that raises
 * them once a second while the timer flag is on.
 */
#include "view/workspace/timer_display.hpp"

#include "platform/async/sleep.hpp"
#include "view/kit/overlay.hpp"

#include "generated/asset_names.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>

namespace tallisk::workspace {

using namespace ui;

namespace {
std::string timer_text(std::uint64_t seconds) {
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}
}  // namespace

Element TimerDisplay(const std::uint64_t& seconds) {
  return div(div(img()
                     .attr("src", assets::asset_url(assets::time_gif))
                     .style("width: 32px; height: auto;"),
                 span(timer_text(seconds)).id("timer"))
                 .style("width: 120px; padding: 10px; background: #000; font-weight: bold; "
                        "border-radius: 10px; "
                        "color: white; text-align: center"))
      .style(kit::bottom_bar_style("50px", ""));
}

asio::awaitable<void> timer_tick_task(Signal<SigTimer> timer, Signal<SigElapsed> elapsed) {
  for (;;) {
    // The flag is checked before each one-second sleep, so a timer started mid-sleep counts its
    // first second at the next wake, up to a second late.
    if (timer.peek().value) elapsed.update([](SigElapsed& seconds) { ++seconds.value; });
    co_await async::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace tallisk::workspace
