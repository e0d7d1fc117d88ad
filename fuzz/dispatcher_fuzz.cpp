// The bridge dispatcher on any text a page could send, from a workspace page and from a page
// without one, with the data folder in a temporary folder of its own.
#include "check.hpp"

#include "bridge/dispatcher.hpp"
#include "bridge/page_message.hpp"
#include "model/bridge_records.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk {
namespace {

using fuzz::check;
using namespace ui;

// The data folder is also the working folder, so relative paths in messages stay inside it.
struct Folder {
  std::string path;
  Folder() {
    std::string name = (std::filesystem::temp_directory_path() / "dispatcher_fuzz.XXXXXX").string();
    check(mkdtemp(name.data()) != nullptr, "cannot create the data folder");
    path = name;
    std::filesystem::create_directories(path + "/projects");
    check(chdir(path.c_str()) == 0, "cannot enter the data folder");
    store::APP_DATA.set(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const Folder& folder() {
  static const Folder made;
  return made;
}

AppConfig base_settings() {
  AppConfig settings;
  settings.project_folder = folder().path + "/projects";
  settings.api_key = "KEY-BASE";
  settings.user_email = "base@school.example";
  return settings;
}

ProjectFile base_project() {
  ProjectFile project;
  project.name = "Fuzz";
  project.created_at = "1700000000";
  return project;
}

std::string message;

Element Sender() {
  return button("send").id("send").on_click(
      [] { bridge::handle_ipc_message(message, ui::Owner::current()); });
}

Element Workspace() {
  provide_context(use_signal(SigRefSaved{}));
  provide_context(use_signal(SigClassPicked{true}));
  provide_context(use_signal(std::vector<ProjectEntries>{}));
  return div(component(Sender));
}

Route start_route = Route::TabNew;

// The submission tasks the workspace methods start call the service: here an address that
// refuses at once, so no input reaches a real host. Leaving the page ends them.
const ui::testing::Provided& service_nowhere() {
  static ui::testing::Provided parts;
  static const bool provided =
      (parts.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api")), true);
  (void)provided;
  return parts;
}

Element Root() {
  provide_context(use_signal(SigApiKeyValue{"KEY-BASE"}));
  provide_context(use_signal(SigFileOpen{}));
  return router(
      [](Route route) { return route == Route::TabNew ? component(Workspace) : component(Sender); },
      start_route);
}

bool is_method(std::string_view name) {
  static constexpr std::array<std::string_view, 11> names{
      "save_email",      "save_api_key",       "do_logout",       "navigate_main",
      "do_save_project", "do_save_project_ok", "do_back_project", "do_open_project",
      "do_delete_local", "do_save_name",       "do_manual"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_workspace_method(std::string_view name) {
  return name == "do_save_project" || name == "do_back_project" || name == "do_delete_local" ||
         name == "do_save_name" || name == "do_manual";
}

// Paths that could leave the data folder, or name a device that never ends, are not ours to open.
bool opens_outside(const Incoming& incoming) {
  if (incoming.method_name != "do_open_project") return false;
  auto path = json::from_value<PathPayload>(incoming.payload);
  if (!path) return false;
  return path->path.empty() || path->path.front() == '/' ||
         path->path.find("..") != std::string::npos;
}

struct Outcome {
  std::string out;
  std::string err;
  std::vector<std::string> history;
};

Outcome dispatch(std::string_view text, Route route) {
  store::APP_CONFIG.replace(base_settings());
  store::APP_PROJECT.replace(base_project());
  start_route = route;
  message = std::string(text);
  ui::testing::TestPage page(service_nowhere().around(Root));
  log::LogCapture log;
  page.click("#send");
  page.flush();
  return {log.out(), log.err(), page.history()};
}

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void check_message(std::string_view text) {
  auto incoming = json::from_json<Incoming>(text, json::SkipDepth::budgeted);
  const Outcome shown = dispatch(text, Route::TabNew);
  if (!incoming) {
    check(shown.out.empty(), "an unreadable message printed to standard output");
    check(shown.err == "Valid Syscall: " + incoming.error().display() + "\n",
          "unreadable message: not one line");
    check(
        store::APP_CONFIG.copy() == base_settings() && store::APP_PROJECT.copy() == base_project(),
        "an unreadable message changed the state");
    return;
  }
  // Every text of a save_api_key payload is shown masked, whatever its form.
  const Incoming shown_incoming{incoming->method_name, bridge::shown_payload(*incoming)};
  const std::string head = "Incoming " + json::debug_text(shown_incoming);
  check(shown.out.starts_with(head), "the Incoming text does not lead the output");
  if (incoming->payload.is_object() && incoming->payload.contains("api_key")) {
    check(head.find("\"api_key\": ***") != std::string::npos, "an api_key member shown unmasked");
  }
  if (!is_method(incoming->method_name)) {
    check(shown.out == head + "Unknown IPC method: " + incoming->method_name + "\n",
          "unknown method: wrong line");
    check(shown.err.empty(), "unknown method wrote to standard error");
    check(
        store::APP_CONFIG.copy() == base_settings() && store::APP_PROJECT.copy() == base_project(),
        "an unknown method changed the state");
    check(shown.history.size() == 1, "an unknown method navigated");
    return;
  }
  // Opening reports each stage of a failed read on its own line; every other method writes at
  // most one line to standard error.
  if (incoming->method_name != "do_open_project")
    check(lines(shown.err) <= 1, "more than one error line");
  check(shown.history.size() <= 2, "a method navigated more than once");

  if (is_workspace_method(incoming->method_name)) {
    const Outcome elsewhere = dispatch(text, Route::AppMenu);
    check(lines(elsewhere.err) == 1, "a workspace method off the workspace: not one error line");
    check(store::APP_PROJECT.copy() == base_project(),
          "a workspace method off the workspace changed the project");
    check(elsewhere.history.size() == 1, "a workspace method off the workspace navigated");
  }
}

}  // namespace
}  // namespace tallisk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallisk;
  static const bool installed = [] {
    folder();
    return true;
  }();
  (void)installed;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto incoming = json::from_json<Incoming>(text, json::SkipDepth::budgeted);
      incoming && opens_outside(*incoming))
    return -1;
  check_message(text);
  return 0;
}
