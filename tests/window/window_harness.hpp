// Test support for the real window: a shell window with recorders on every callback, a way to
// await coroutines while the GLib loop runs, the page's values and dialogs, the whole program
// against the stand-in service, and screenshots into the build folder.
#pragma once

#include "app/main_window.hpp"
#include "model/route.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/async/ui_executor.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/window/window.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/output_capture.hpp"
#include "tests/window/standin_surroundings.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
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
  std::unique_ptr<fs::testing::TempFolder> data_home;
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
  auto body = [](asio::awaitable<T> inner,
                 std::shared_ptr<std::optional<T>> out) -> asio::awaitable<void> {
    out->emplace(co_await std::move(inner));
  };
  asio::co_spawn(async::ui_executor(), body(std::move(task), result), asio::detached);
  wait_for([&] { return result->has_value(); }, limit);
  return std::move(*result);
}

// UI thread. The page's value of the expression; fails the test on an error.
nlohmann::json page_value(Window& window, const std::string& expression);

// UI thread. The page's value of the expression, or empty when it could not answer in time.
std::optional<nlohmann::json> page_try(Window& window, const std::string& expression,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5));

// UI thread. Polls the page until the expression is true.
bool page_becomes(Window& window, const std::string& expression,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// UI thread. A dialog whose title holds the text is open.
bool dialog_open(Window& window, const std::string& title);

// A JavaScript string literal of the text, for building test expressions.
std::string js(const std::string& text);

// UI thread. Waits until the program shows the page component of that name (its data-page).
bool on_page(Window& window, const std::string& name,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// UI thread. Clicks the first element the selector finds, through page script.
void click(Window& window, const std::string& selector);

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

// UI thread. Asks the program's window to close as a window manager's close button does (the
// WM_DELETE_WINDOW message of the X server). False when there was no window to ask.
bool press_close_button();

// UI thread. Chooses the item of the window's menu bar, as a click on it does (its "activate").
// False when the menu has no such item.
bool choose_menu_item(const std::string& menu, const std::string& item);

// UI thread. Ends the web view's page process through WebKit, as a crash of it would end it.
// False when there is no web view.
bool end_page_process();
// The process ids of the web view's page processes that this process started (its descendants
// of that name), found in /proc.
std::vector<int> page_process_ids();

// UI thread. Runs the command (found on PATH) to its end while the GLib loop goes on, so the
// window keeps answering what the command does to it. False when it could not start, failed,
// or outlived the limit (it is then killed).
bool run_command(const std::vector<std::string>& argv,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

// UI thread. Clicks into the field with the pointer, selects all and types the text with real
// key events from the X server, `delay_ms` apart. The web fonts arriving late move the field, so
// its place is read once they are in, and the keys go out only once the click has given it the
// focus, clicking again when a click missed. False (with a test failure when the focus did
// not come) when a step failed.
bool type_over_field(Window& window, const std::string& selector, const std::string& text,
                     int delay_ms);

// Saves the whole screen to <build>/tests/window/screenshots/<name>.png and returns the path,
// or empty (with the reason printed) when the capture failed.
std::string save_screenshot(const std::string& name);

// What a picture of the page waits for.
struct PaintedPage {
  // An element that must have a box of its own; empty: any element of the shown page.
  std::string shows;
  // The notices must have closed too.
  bool without_notices = true;
};

// UI thread. Waits until the page has painted (the element laid out, no dialog or notice on
// its way in or out, the fonts settled, two animation frames and two frames of the window
// later), then saves the screenshot as save_screenshot does. Empty, with a test failure, when
// the page never got there.
std::string save_page_screenshot(Window& window, const std::string& name,
                                 const PaintedPage& wait = {});

// The whole program in its real window against a stand-in service, with a per-user folder of
// its own. Start-up sets process-wide values once: one per test process.
class ProgramUnderTest {
 public:
  // UI thread. Empty, with a test failure, when there is no display or no temporary folder.
  // `before_window` runs once the data folder is made and the stand-in is up, before the window
  // opens (to save settings there, say). `kept_data_home`: empty gives a fresh XDG data home,
  // removed at the end; a folder given is used and kept, so that a program started later (a
  // restart, in a process of its own) finds what this one left there. With `Service::later`
  // nothing listens at the program's service address until start_service().
  enum class Service { at_once, later };
  static std::unique_ptr<ProgramUnderTest> start(
      app::MainWindowOptions options = {},
      const std::function<void(const ProgramUnderTest&)>& before_window = {},
      const std::filesystem::path& kept_data_home = {}, Service service = Service::at_once);
  ~ProgramUnderTest();
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  Window& page() { return main_window_->window(); }
  app::MainWindow& main_window() { return *main_window_; }
  // The root view: a listener started with it runs as if one of the program's pages had started it.
  ui::Owner root() { return main_window_->root(); }
  standin::StandinService& service() { return *surroundings_->service; }
  // Starts the stand-in that Service::later held back, at the address the program uses.
  void start_service() { surroundings_->start_service(); }
  OutputTee& output() { return *output_; }
  OutputTee& errors() { return *errors_; }  // also the page's console
  const std::filesystem::path& xdg_data_home() const {
    return kept_data_home_.empty() ? surroundings_->xdg_data_home : kept_data_home_;
  }
  const std::string& data_folder() const { return data_folder_; }

  // UI thread. Shows the route's page, as a link to its path would.
  void show(Route route);

 private:
  ProgramUnderTest() = default;

  std::optional<StandinSurroundings> surroundings_;
  std::filesystem::path kept_data_home_;
  std::string data_folder_;
  std::unique_ptr<OutputTee> output_;
  std::unique_ptr<OutputTee> errors_;
  std::unique_ptr<app::MainWindow> main_window_;
};

// Options of the program under test whose folder picker chooses, at once, what `chosen` holds
// when it is opened (`chosen` must outlive the program); the browser opener does nothing and the
// page's console is copied.
app::MainWindowOptions with_folder_picker(const std::string& chosen);

// Saves settings with the stand-in's usual key into the program's data folder, so that the
// program logs in by itself and shows the menu. The project folder is the data folder unless one
// is given. For `before_window` of ProgramUnderTest::start.
void save_logged_in_settings(const ProgramUnderTest& program, const std::string& user_email,
                             const std::filesystem::path& project_folder = {});

}  // namespace tallisk::window::testing
