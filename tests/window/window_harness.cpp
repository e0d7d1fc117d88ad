#include "tests/window/window_harness.hpp"

#include "app/startup.hpp"
#include "platform/ui/router.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/window/program_folder.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace tallisk::window::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path fresh_folder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Iterates the loop until every shown window has drawn `count` more frames.
bool windows_drew(int count) {
  struct Watched {
    GtkWidget* widget;
    guint id = 0;
    int frames = 0;
  };
  std::vector<std::unique_ptr<Watched>> watched;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at != nullptr; at = at->next) {
    GtkWidget* widget = GTK_WIDGET(at->data);
    if (!gtk_widget_get_mapped(widget)) continue;
    auto& one = watched.emplace_back(std::make_unique<Watched>(Watched{GTK_WIDGET(g_object_ref(widget))}));
    one->id = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
          ++static_cast<Watched*>(data)->frames;
          return G_SOURCE_CONTINUE;
        },
        one.get(), nullptr);
    gtk_widget_queue_draw(widget);
  }
  g_list_free(toplevels);
  const bool drew = wait_for(
      [&] { return std::all_of(watched.begin(), watched.end(), [&](const auto& w) { return w->frames >= count; }); },
      10s);
  for (const auto& one : watched) {
    gtk_widget_remove_tick_callback(one->widget, one->id);
    g_object_unref(one->widget);
  }
  return drew;
}

}  // namespace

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
  GError* spawn_error = nullptr;
  if (g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                   nullptr, &status, &spawn_error) == FALSE) {
    std::cerr << "screenshot: " << spawn_error->message << "\n";
    g_error_free(spawn_error);
    return {};
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    std::cerr << "screenshot: import failed\n";
    return {};
  }
  return path;
}

}  // namespace tallisk::window::testing

namespace tallisk::window::testing {

std::optional<nlohmann::json> page_try(Window& window, const std::string& expression,
                                       std::chrono::milliseconds limit) {
  auto result = drive(window.evaluate_json(expression), limit);
  if (!result || !*result) return std::nullopt;
  return std::move(result->value());
}

bool page_becomes(Window& window, const std::string& expression, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (page_try(window, "!!(" + expression + ")") == nlohmann::json(true)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    wait_for([] { return false; }, 50ms);
  }
}

bool dialog_open(Window& window, const std::string& title) {
  return page_becomes(window, "Swal.isVisible() && document.querySelector('.swal2-title').textContent.includes(" +
                                  js(title) + ")");
}

std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

std::string save_page_screenshot(Window& window, const std::string& name, const PaintedPage& wait) {
  const std::string laid_out =
      wait.shows.empty() ? "[...document.querySelectorAll('#main [data-page] *')].some(boxed)"
                         : "(e => !!e && boxed(e))(document.querySelector(" + js(wait.shows) + "))";
  // Endless animations (the background lines) never settle; a dialog or notice coming or going does.
  const std::string settled =
      "(() => { const boxed = e => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; }; "
      "return " + laid_out + " && !document.querySelector('.swal2-backdrop-hide') && "
      "document.getAnimations().every(a => a.playState !== 'running' || "
      "a.effect.getComputedTiming().iterations === Infinity)" +
      (wait.without_notices ? " && !document.querySelector('[data-notify=\"container\"]')" : "") + "; })()";
  if (!page_becomes(window, settled, 30s)) {
    ADD_FAILURE() << name << ": the page never settled";
    return {};
  }
  const auto painted = page_try(window,
                                "document.fonts.ready.then(() => new Promise(done => "
                                "requestAnimationFrame(() => requestAnimationFrame(() => done(true)))))",
                                30s);
  if (painted != nlohmann::json(true) || !windows_drew(2)) {
    ADD_FAILURE() << name << ": the page was never drawn";
    return {};
  }
  std::string path = save_screenshot(name);
  EXPECT_FALSE(path.empty()) << name;
  return path;
}

std::unique_ptr<ProgramUnderTest> ProgramUnderTest::start(app::MainWindowOptions options) {
  if (!display_available()) return nullptr;
  std::unique_ptr<ProgramUnderTest> program(new ProgramUnderTest());
  // Never the user's own data folder.
  program->xdg_data_home_ = fresh_folder("tallisk-program");
  if (program->xdg_data_home_.empty()) {
    ADD_FAILURE() << "no temporary folder";
    return nullptr;
  }
  program->output_ = std::make_unique<OutputTee>(STDOUT_FILENO);
  program->errors_ = std::make_unique<OutputTee>(STDERR_FILENO);
  program->service_ = std::make_unique<standin::StandinService>();
  setenv("XDG_DATA_HOME", program->xdg_data_home_.c_str(), 1);
  setenv("TALLISK_SERVICE_HOST", program->service_->origin().c_str(), 1);
  // No network in tests: the font and icon stylesheets fail at once.
  setenv("TALLISK_FONT_HOST", "http://127.0.0.1:9", 1);
  setenv("TALLISK_ICON_HOST", "http://127.0.0.1:9", 1);
  const app::Prepared prepared = app::prepare_start();
  program->data_folder_ = prepared.data_folder;
  options.page_console = true;
  program->main_window_ = app::MainWindow::open(prepared, std::move(options));
  return program;
}

ProgramUnderTest::~ProgramUnderTest() {
  main_window_.reset();
  // The web view's processes end with the window; let GLib finish with them.
  wait_for([] { return false; }, 200ms);
  service_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(xdg_data_home_, ignored);
  errors_.reset();
  output_.reset();
}

void ProgramUnderTest::show(Route route) {
  const std::optional<ui::RouterContext> router = main_window_->runtime().find_context<ui::RouterContext>();
  if (!router) {
    ADD_FAILURE() << "the program has no router";
    return;
  }
  router->history.update([&](std::vector<std::string>& paths) { paths.emplace_back(route_path(route)); });
}

}  // namespace tallisk::window::testing
