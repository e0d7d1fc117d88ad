#include "app/main_window.hpp"

#include "app/root_view.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/page_document.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/window/program_folder.hpp"
#include "view/menu.hpp"
#include "view/workspace/quit_question.hpp"

#include <utility>

namespace tallisk::app {
namespace {

// The view runtime's batches go to the patcher in the page.
class WebViewPage final : public ui::PageConnection {
 public:
  explicit WebViewPage(window::Window& window) : window_(window) {}
  void send_batch(std::string batch_json) override {
    window_.evaluate("__tallisk_apply(" + batch_json + ")");
  }

 private:
  window::Window& window_;
};

}  // namespace

struct MainWindow::Parts {
  // Declared first so it goes last: the window outlives the runtime that talks to it.
  std::unique_ptr<window::Window> window;
  std::unique_ptr<WebViewPage> page;
  std::unique_ptr<ui::Runtime> runtime;

  // A page loaded again after its process ended starts with a bare body: once the menu has
  // been shown, the body carries its background again.
  void restore_background() const {
    if (!runtime) return;
    const auto shown = runtime->find_context<ui::Signal<SigFromMainUI>>();
    if (shown && shown->peek().value) window->run_script(std::string(menu_background_script));
  }

  // The close button and Quit: the workspace, while it is shown, may ask the user first.
  bool close_now() const {
    if (!runtime) return true;
    const auto question = runtime->find_context<workspace::QuitQuestion>();
    return !question || workspace::close_now(*question, window->page_loaded());
  }
};

std::unique_ptr<MainWindow> MainWindow::open(const Prepared& prepared, MainWindowOptions options) {
  auto parts = std::make_unique<Parts>();
  Parts* reach = parts.get();
  auto created = window::Window::create({
      .title = "Vorlane Tallisk",
      .width = 800,
      .height = 650,
      .position = prepared.position,
      .icon = prepared.icon,
      .data_folder = prepared.data_folder,
      .page = ui::page_document(page_head()),
      .asset_folder =
          options.asset_folder.empty() ? window::program_asset_folder() : options.asset_folder,
      .page_files = {},
      .on_page_ready = [reach] { reach->restore_background(); },
      .on_close_request = [reach] { return reach->close_now(); },
      // Its batches die with it; the page loaded again asks for the whole tree.
      .on_page_lost =
          [reach] {
            if (reach->runtime) reach->runtime->page_lost();
          },
      .on_ui_message =
          [reach](std::string_view text) {
            if (reach->runtime) reach->runtime->on_page_message(text);
          },
      .open_external = std::move(options.open_external),
      .on_refused = std::move(options.on_refused),
      .show = true,
      .page_console = options.page_console,
      // The page style's own, so that nothing white shows before the first paint.
      .background = "#000000",
  });
  if (!created) log::fatal("Failed to open the window: " + created.error());
  parts->window = std::move(*created);
  parts->page = std::make_unique<WebViewPage>(*parts->window);
  ProgramParts provided = std::move(options.parts);
  provided.script_host = parts->window.get();
  provided.end_program = [reach] { reach->window->close(); };
  parts->runtime =
      std::make_unique<ui::Runtime>([provided = std::move(provided)] { return App(provided); });
  parts->runtime->connect(*parts->page);
  return std::unique_ptr<MainWindow>(new MainWindow(std::move(parts)));
}

MainWindow::MainWindow(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

MainWindow::~MainWindow() {
  if (parts_->runtime) parts_->runtime->disconnect();
  parts_->runtime.reset();
}

window::Window& MainWindow::window() { return *parts_->window; }

ui::Runtime& MainWindow::runtime() { return *parts_->runtime; }

ui::Owner MainWindow::root() { return parts_->runtime->root(); }

void MainWindow::run() { parts_->window->run(); }

}  // namespace tallisk::app
