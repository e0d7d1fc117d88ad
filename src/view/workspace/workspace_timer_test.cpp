#include "view/workspace/timer.hpp"

#include "model/signals.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallisk::workspace {
namespace {

using namespace ui;

// A workspace stand-in: the two cells, buttons calling the helpers from a handler and from a
// task, and the cells' values shown.
Element Workspace() {
  auto timer = use_signal(SigTimer{});
  // Starts at 41, not zero, so that the reset made by start_timer shows.
  auto elapsed = use_signal(SigElapsed{41});
  provide_context(timer);
  provide_context(elapsed);
  return div(
      button("start").id("start").on_click([] { start_timer(); }),
      button("stop").id("stop").on_click([] { stop_timer(); }),
      button("start later").id("start_later").on_click([] {
        // The task calls start_timer outside the click handler, which shows that the helper still
        // finds the page's context there.
        spawn([]() -> asio::awaitable<void> {
          start_timer();
          co_return;
        });
      }),
      button("tick").id("tick").on_click([elapsed] { elapsed.set({elapsed.peek().value + 1}); }),
      span(std::string(timer().value ? "running" : "stopped")).id("timer"),
      span(std::to_string(elapsed().value)).id("elapsed"));
}

// Start shows running and 0, two ticks make 2, and stop shows stopped and resets the count to 0.
TEST(WorkspaceTimer, StartAndStopResetTheElapsedSeconds) {
  testing::TestPage page(Workspace);
  page.click("#start");
  EXPECT_EQ(page.text("#timer"), "running");
  EXPECT_EQ(page.text("#elapsed"), "0");

  page.click("#tick");
  page.click("#tick");
  EXPECT_EQ(page.text("#elapsed"), "2");
  page.click("#stop");
  EXPECT_EQ(page.text("#timer"), "stopped");
  EXPECT_EQ(page.text("#elapsed"), "0");
}

TEST(WorkspaceTimer, WorksFromATaskOfThePage) {
  testing::TestPage page(Workspace);
  page.click("#start_later");
  EXPECT_EQ(page.text("#timer"), "running");
  EXPECT_EQ(page.text("#elapsed"), "0");
}

}  // namespace
}  // namespace tallisk::workspace
