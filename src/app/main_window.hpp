// The program's window with the root view running in it.
#pragma once

#include "app/root_view.hpp"
#include "app/startup.hpp"
#include "platform/window/window.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tallisk::ui {
class Runtime;
}

namespace tallisk::app {

struct MainWindowOptions {
  // Where the page assets are; the program's own folder unless a test says otherwise.
  std::filesystem::path asset_folder{};
  // Tests put a recorder here; unset hands outside addresses to the system browser.
  std::function<void(const std::string& uri)> open_external{};
  // Tests put a recorder here: told of every navigation or new window the view refused.
  std::function<void(const std::string& uri)> on_refused{};
  // Copies the page's console lines to the program's standard error (WebKit writes them there).
  bool page_console = false;
  // What the root view provides; its script host becomes the window. Tests put fakes here.
  ProgramParts parts{};
};

class MainWindow {
 public:
  // UI thread. Builds the root view, then opens the window titled "Vorlane Tallisk" at the
  // prepared position; a window that cannot be made is a fatal stop.
  static std::unique_ptr<MainWindow> open(const Prepared& prepared, MainWindowOptions options = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  window::Window& window();
  // For tests: the view runtime, whose tree holds the contexts the pages were given.
  ui::Runtime& runtime();
  // For tests: the root view, to start a listener in as if one of its pages had.
  ui::Owner root();
  // UI thread. Runs until the window is closed or Quit is chosen.
  void run();

  struct Parts;

 private:
  explicit MainWindow(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace tallisk::app
