// The program's one native window: a web view that only ever shows our own page, served from
// our own scheme, with script runs into the page and messages back. Every call belongs to the
// UI thread, the one that runs the GLib main loop. No GTK or WebKit type shows here.
#pragma once

#include "platform/result.hpp"
#include "platform/window/icon.hpp"
#include "platform/window/monitor.hpp"
#include "platform/window/script_host.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk::window {

// A file the program serves from memory at a path of our origin (say a web library).
struct PageFile {
  std::string body;
  std::string mime_type;
};

struct Options {
  std::string title;
  // Inner size in logical pixels; the menu bar takes its row from it.
  int width = 800;
  int height = 650;
  // Top-left corner in physical pixels; unset leaves it to the window manager.
  std::optional<WindowPosition> position;
  std::optional<Icon> icon;
  // The web view keeps its profile (storage, cache) under this folder.
  std::filesystem::path data_folder;
  // The HTML served at our origin's root.
  std::string page;
  // Served under "/assets/<name>"; nothing outside it ever is.
  std::filesystem::path asset_folder;
  // Other paths of our origin ("/lib/x.css"); unset or empty answer means 404.
  std::function<std::optional<PageFile>(std::string_view path)> page_files;
  // The document finished loading (also after a reload).
  std::function<void()> on_page_ready;
  // Asked when the user wants the window gone (its close button, or the menu's Quit): true
  // closes it now; false keeps it open, and the owner calls close() once it will. Unset closes.
  std::function<bool()> on_close_request;
  // The page's process ended: what the page held is gone. The window loads the page again, or
  // shows a plain message in its place when the process keeps ending.
  std::function<void()> on_page_lost;
  // Each text the page sent through __tallisk_send(text).
  std::function<void(std::string_view text)> on_ui_message;
  // Hands an outside address to the system browser; unset means the desktop's default
  // application (tests put a recorder here).
  std::function<void(const std::string& uri)> open_external;
  // Told of every navigation or new window the view refused (diagnostics and tests).
  std::function<void(const std::string& uri)> on_refused;
  // Tests may keep the window unmapped; the program always shows it.
  bool show = true;
  // Copies the page's console lines to standard error (WebKit writes them there).
  bool page_console = false;
  // What the view shows where the page draws nothing, before its first frame too: a CSS colour
  // ("#000000"); empty keeps WebKit's white.
  std::string background;
};

class Window final : public ScriptHost {
 public:
  // UI thread. Opens the display if needed, builds the window with its menu ("Application",
  // "Quit") and starts loading the page. Its owner provides it to the view as the script host.
  static Result<std::unique_ptr<Window>, std::string> create(Options options);
  // UI thread. Ends every run's channel and destroys the window.
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // UI thread. Runs the GLib main loop (gtk_main) until the window is closed or Quit is chosen;
  // coroutines on the UI executor run meanwhile.
  void run();
  // UI thread. Closes the window and ends run(). Later calls on the page do nothing.
  void close();
  // UI thread. True until the window was closed (by the user, Quit or close()).
  bool is_open() const;
  // UI thread. True while a document of ours is loaded and its process runs: a script given now
  // runs in a page at once, rather than waiting for a load or going nowhere.
  bool page_loaded() const;

  // UI thread. Fire and forget. Like eval and evaluate, a script given while our document is
  // still loading waits for the load to finish, then runs in the order given.
  void run_script(std::string script) override;
  // UI thread. A run with its own channel: inside the script `channel.send(value)` reaches the
  // returned handle only. A page reload or releasing the handle ends the channel.
  ScriptRun eval(std::string script) override;
  // UI thread. The text as it is, no wrapper, no result (the view framework's batches).
  void evaluate(std::string js);

  // UI thread; for tests. The value of the expression (a promise is awaited) as JSON; the
  // error is the page's exception text.
  asio::awaitable<Result<nlohmann::json, std::string>> evaluate_json(std::string expression);

  // UI thread. Loads the page document again: every run's channel ends.
  void reload();
  // UI thread. The address the web view shows.
  std::string address() const;

  // UI thread; for tests. Ends the page's process as a crash would, through WebKit.
  void end_page_process();
  // UI thread; for tests. The plain message shown in place of the page, or empty while the
  // page is shown.
  std::string message_in_place_of_page() const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallisk::window
