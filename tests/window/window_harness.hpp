// Test support for the real window: a shell window with recorders on every callback, a way to
// await coroutines while the GLib loop runs, and screenshots into the build folder.
#pragma once

#include "platform/async/testing/run_until.hpp"
#include "platform/async/ui_executor.hpp"
#include "platform/window/window.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::window::testing {

// What the window told the test.
struct Recorded {
  int pages_ready = 0;
  std::vector<std::string> ui_messages;
  std::vector<std::string> opened;   // handed to the (replaced) browser opener
  std::vector<std::string> refused;  // every refused navigation
};

// A window on the test page (or the given one), recording into `recorded`; the data folder is
// a fresh temporary one, the assets the folder beside the test executable.
struct TestWindow {
  std::unique_ptr<Recorded> recorded = std::make_unique<Recorded>();
  std::unique_ptr<Window> window;
  std::filesystem::path data_folder;

  TestWindow() = default;
  TestWindow(TestWindow&& other) noexcept;
  // The window held before is closed and its data folder removed.
  TestWindow& operator=(TestWindow&& other) noexcept;
  ~TestWindow();
};

// UI thread. Fails the test (and returns an empty window) when it cannot be made.
TestWindow open_test_window(Options options);

// True when a display can be opened; window tests skip otherwise.
bool display_available();

// UI thread. Iterates the GLib loop until done() or the limit.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return async::testing::run_until(done, limit);
}

// UI thread. Runs the coroutine on the UI executor, as the program does, and iterates the loop
// until it ends; empty when the limit passed first.
template <class T>
std::optional<T> drive(asio::awaitable<T> task,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto result = std::make_shared<std::optional<T>>();
  auto body = [](asio::awaitable<T> inner, std::shared_ptr<std::optional<T>> out) -> asio::awaitable<void> {
    out->emplace(co_await std::move(inner));
  };
  asio::co_spawn(async::ui_executor(), body(std::move(task), result), asio::detached);
  wait_for([&] { return result->has_value(); }, limit);
  return std::move(*result);
}

// UI thread. The page's value of the expression; fails the test on an error.
nlohmann::json page_value(Window& window, const std::string& expression);

// UI thread. The page's value of the expression, or empty when it could not answer.
std::optional<nlohmann::json> page_try(Window& window, const std::string& expression);

// UI thread. Polls the page until the expression is true.
bool page_becomes(Window& window, const std::string& expression,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// A JavaScript string literal of the text, for building test expressions.
std::string js(const std::string& text);

// UI thread. Waits until the program shows the page component of that name (its data-page).
bool on_page(Window& window, const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10));

// UI thread. Clicks the first element the selector finds, through page script.
void click(Window& window, const std::string& selector);

// UI thread. save_screenshot once the page is painted, fonts and all; fails the test when the
// capture failed.
std::string painted_screenshot(Window& window, const std::string& name);

// UI thread. The screen position, in X pixels, of the centre of the first element the selector
// finds, scrolled into view first; empty when there is none.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};
std::optional<ScreenPoint> element_on_screen(Window& window, const std::string& selector);

// UI thread. The X window id of the program's one toplevel window, for tools that send it
// input; 0 when there is none.
unsigned long toplevel_xid();

// UI thread. Runs the command (found on PATH) to its end while the GLib loop goes on, so the
// window keeps answering what the command does to it. False when it could not start, failed,
// or outlived the limit (it is then killed).
bool run_command(const std::vector<std::string>& argv,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

// Saves the whole screen to <build>/tests/window/screenshots/<name>.png and returns the path,
// or empty (with the reason printed) when the capture failed.
std::string save_screenshot(const std::string& name);

}  // namespace tallisk::window::testing
