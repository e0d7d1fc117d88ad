#include "tests/window/window_harness.hpp"

#include "platform/glib/handles.hpp"
#include "platform/window/program_folder.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace tallisk::window::testing {

TestWindow::TestWindow(TestWindow&& other) noexcept
    : recorded(std::move(other.recorded)),
      window(std::move(other.window)),
      data_folder(std::exchange(other.data_folder, {})) {}

TestWindow& TestWindow::operator=(TestWindow&& other) noexcept {
  TestWindow previous(std::move(*this));
  recorded = std::move(other.recorded);
  window = std::move(other.window);
  data_folder = std::exchange(other.data_folder, {});
  return *this;
}

TestWindow::~TestWindow() {
  window.reset();
  // The web view's helper processes end with the window; let GLib finish with them.
  async::testing::run_pending();
  if (!data_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(data_folder, ignored);
  }
}

bool display_available() { return gtk_init_check(nullptr, nullptr) != FALSE; }

TestWindow open_test_window(Options options) {
  TestWindow test;
  std::string pattern = (std::filesystem::temp_directory_path() / "tallisk-window-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "no temporary folder";
    return test;
  }
  test.data_folder = pattern;
  Recorded* recorded = test.recorded.get();
  options.data_folder = test.data_folder;
  if (options.asset_folder.empty()) options.asset_folder = program_asset_folder();
  if (options.title.empty()) options.title = "Vorlane Tallisk";
  options.page_console = true;
  options.on_page_ready = [recorded] { ++recorded->pages_ready; };
  options.on_ui_message = [recorded](std::string_view text) {
    recorded->ui_messages.emplace_back(text);
  };
  options.open_external = [recorded](const std::string& uri) { recorded->opened.push_back(uri); };
  options.on_refused = [recorded](const std::string& uri) { recorded->refused.push_back(uri); };
  auto made = Window::create(std::move(options));
  if (!made) {
    ADD_FAILURE() << "window: " << made.error();
    return test;
  }
  test.window = std::move(*made);
  return test;
}

nlohmann::json page_value(Window& window, const std::string& expression) {
  auto result = drive(window.evaluate_json(expression));
  if (!result) {
    ADD_FAILURE() << "no answer from the page for " << expression;
    return {};
  }
  if (!*result) {
    ADD_FAILURE() << expression << ": " << result->error();
    return {};
  }
  return std::move(result->value());
}

std::string save_screenshot(const std::string& name) {
  const std::filesystem::path folder = TALLISK_SCREENSHOT_FOLDER;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = (folder / (name + ".png")).string();
  // Let pending redraws reach the X server first.
  async::testing::run_pending();
  gdk_display_sync(gdk_display_get_default());
  gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"),
                   const_cast<gchar*>("root"), const_cast<gchar*>(path.c_str()), nullptr};
  gint status = 0;
  GError* raw_error = nullptr;
  const bool spawned = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    nullptr, nullptr, &status, &raw_error) != FALSE;
  const glib::GErrorPtr spawn_error(raw_error);
  if (!spawned) {
    std::cerr << "screenshot: " << spawn_error->message << "\n";
    return {};
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    std::cerr << "screenshot: import failed\n";
    return {};
  }
  return path;
}

}  // namespace tallisk::window::testing
