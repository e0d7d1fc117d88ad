/*
 * Lists the project files of the configured folder on the edit page and opens one, either after a
 * confirmation inside the page or directly from a file picker. TabEdit reads the folder setting
 * and fills a list signal once through an effect that calls list_project_files. Clicking an item
 * spawns a page prompt carrying open_project_snippet, and the page's answer does the opening. The
 * toolbar's Open spawns open_project_dialog_task, which awaits the picker, refuses paths that are
 * not UTF-8 and calls open_project. open_project gives the store a ListOpenView, through which it
 * can set the opened-file signal and change route.
 */
#include "view/project_list.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/text/utf8.hpp"
#include "platform/ui/ui.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"
#include "view/kit/page_frame.hpp"
#include "view/kit/toolbar.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;
namespace stdfs = std::filesystem;

// Milliseconds since the epoch through links; 0 when unknown or before 1970.
std::uint64_t modified_ms(const stdfs::path& path) {
  // The error-code overload never throws, so a dangling link or an unreadable entry yields 0
  // instead of ending the listing.
  std::error_code error;
  const stdfs::file_time_type modified = stdfs::last_write_time(path, error);
  if (error) return 0;
  // to_sys converts the file clock to the system clock, whose epoch is 1970.
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(modified).time_since_epoch());
  // Times before 1970 clamp to 0, so they sort together with unreadable times at the end.
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

// Opening into the workspace: the root view's opened-file cell and the router.
class ListOpenView final : public store::ProjectOpenView {
 public:
  void set_file_open(std::string path) override {
    // When no SigFileOpen signal is in the context, the path is silently not recorded.
    if (auto file_open = try_use_context<Signal<SigFileOpen>>()) file_open->set({std::move(path)});
  }
  void navigate_to(Route route) override { ui::navigate_to(route); }
};

std::vector<Element> project_file_items(const std::vector<ProjectFileItem>& items) {
  std::vector<Element> shown;
  shown.reserve(items.size());
  for (const ProjectFileItem& item : items) {
    // Each handler captures its own path by value, so it does not depend on the items vector
    // outliving the render.
    shown.push_back(li(span(i().cls("fa-solid fa-file-contract me-2").style("font-size: 1.5rem"),
                            item.display_name)
                           .cls("news_link"))
                        .cls("list-group-item")
                        .style("cursor:pointer")
                        .on_click([path = item.path] { on_project_file_click(path); }));
  }
  return shown;
}

void go_to_menu() { navigate_to(Route::AppMenu); }
void go_to_config() { navigate_to(Route::TabConfig); }

}  // namespace

std::vector<ProjectFileItem> list_project_files(const std::string& folder) {
  struct Listed {
    ProjectFileItem item;
    std::uint64_t modified;
  };
  std::vector<Listed> listed;
  // Returning early keeps an empty setting from listing anything, whatever the working folder
  // holds.
  if (folder.empty()) return {};
  std::error_code error;
  // A failed open or a failed increment sets error and ends the loop, and entries gathered before
  // a failed increment are kept.
  for (stdfs::directory_iterator it(folder, error); !error && it != stdfs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().native();
    // The entry's kind is never checked, so a folder named "Old.bvp" is listed too. Names that are
    // not valid UTF-8, such as "bad\xff.bvp", are skipped.
    if (!text::is_valid_utf8(name) || !fs::extension_is(name, "bvp")) continue;
    // The name loses its extension and the dot before it. For example, "Unit 1.2.bvp" is 12
    // characters, minus 3 for the extension and 1 for the dot, which leaves 8: "Unit 1.2".
    const std::string_view stem =
        std::string_view(name).substr(0, name.size() - fs::extension(name).size() - 1);
    // The path is joined from the folder string as given, not taken from the iterator. The tests
    // show a folder with a trailing "/" still yields a single separator.
    listed.push_back({{std::string(stem), fs::join(folder, name)}, modified_ms(it->path())});
  }
  // Stable and descending, so entries with equal times keep directory order and the 0 times come
  // last.
  std::ranges::stable_sort(listed, std::ranges::greater(), &Listed::modified);
  std::vector<ProjectFileItem> items;
  items.reserve(listed.size());
  for (Listed& entry : listed) items.push_back(std::move(entry.item));
  return items;
}

std::string open_project_snippet(std::string_view path) {
  // The double quotes become part of the string the page function receives; the whole text is then
  // escaped for a single-quoted script literal.
  const std::string quoted = "\"" + std::string(path) + "\"";
  return " askOpenProject('" + text::escape_script_string(quoted, text::Quote::single_quote) +
         "'); ";
}

void on_project_file_click(const std::string& path) {
  // Nothing is opened here; the project loads only when the page answers.
  spawn(bridge::prompt_listener(open_project_snippet(path)));
}

void on_open_other() { spawn(open_project_dialog_task()); }

asio::awaitable<void> open_project_dialog_task() {
  // The filter offers only bvp files, but the picked path is never checked against it, so any
  // extension gets through.
  asio::awaitable<std::optional<std::string>> picking =
      fs::pick_file({.title = "",
                     .start_folder = "",
                     .filter_name = "Brisvel Project Files",
                     .extensions = {"bvp"}});
  const std::optional<std::string> path = co_await std::move(picking);
  // An empty optional means the picker was cancelled, and nothing is logged.
  if (!path) co_return;
  // Logging comes before the UTF-8 check, so a refused path still appears in the output.
  log::out("Path picked {}", text::debug_quoted(*path));
  if (!text::is_valid_utf8(*path)) {
    log::err("Selected file path contains invalid Unicode characters!");
    co_return;
  }
  open_project(*path);
}

void open_project(std::string path) {
  ListOpenView view;
  // The store decides through the view whether to record the file and route to the workspace.
  store::open_project_file(path, view, bridge::page_notices());
}

Element EditToolbar() {
  return kit::page_toolbar(
      {.style = kit::fixed_toolbar_style},
      {kit::basic_actions({kit::back_button().on_click(go_to_menu),
                           kit::toolbar_button({.title = "Open from custom location",
                                                .aria_label = "Open",
                                                .icon = "fa-solid fa-folder-open",
                                                .label = "Open"})
                               .on_click(on_open_other),
                           kit::toolbar_button({.title = "Configure your project folder",
                                                .aria_label = "Config",
                                                .icon = "fa-solid fa-gear",
                                                .label = "Config"})
                               .on_click(go_to_config)})});
}

Element TabEdit() {
  const auto project_files = use_signal(std::vector<ProjectFileItem>());
  // A missing setting is treated like an empty folder, which shows the heading and no items.
  const std::string folder = store::project_folder_setting().value_or("");
  // The first render's folder: the list belongs to the visit, not to later settings.
  use_effect([project_files, folder] { project_files.set(list_project_files(folder)); });
  return kit::page_frame(
      "TabEdit", component(EditToolbar),
      div(h1("Project Files"), h4(folder),
          ul(project_file_items(project_files.read())).cls("list-group"))
          .cls("container mt-4 mb-4")
          .style("min-height: 100vh; overflow: hidden; margin-top: 70px !important;"));
}

}  // namespace tallisk
