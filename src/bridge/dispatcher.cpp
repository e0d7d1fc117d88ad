#include "bridge/dispatcher.hpp"

#include "bridge/notify.hpp"

#include "bridge/submission_tasks.hpp"
#include "model/bridge_records.hpp"
#include "model/records.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/router.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/tasks.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"
#include "store/settings_file.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace tallisk::bridge {
namespace {

// Cells and the router are looked up, never assumed: a message can come through a listener of
// a page that has no workspace, and that must not stop the program.
template <class T>
std::optional<ui::Signal<T>> cell(std::string_view method, std::string_view what) {
  auto found = ui::try_use_context<ui::Signal<T>>();
  if (!found) log::err("{}: no {} on this page", method, what);
  return found;
}

template <class T>
std::optional<ui::Signal<T>> workspace_cell(std::string_view method) {
  return cell<T>(method, "workspace");
}

void go(std::string_view method, Route route) {
  if (!ui::try_use_context<ui::RouterContext>()) {
    log::err("{}: no router to show {}", method, route_path(route));
    return;
  }
  ui::navigate_to(route);
}

std::string data_folder() { return APP_DATA.get().value_or(""); }

// The key may come bare or as a record's array of field values, where no member name marks it:
// the log lines show every text of a save_api_key payload as "***".
nlohmann::json logged_payload(const Incoming& message) {
  return message.method_name == "save_api_key" ? json::texts_masked(message.payload) : message.payload;
}

template <class P>
std::optional<P> payload(const Incoming& message, std::string_view failure) {
  auto read = json::from_value<P>(message.payload);
  if (!read) {
    // The error quotes the text it found, so it is told from the logged payload, which keeps
    // every kind and length and so fails the same way.
    log::err("{}: {}", failure, json::from_value<P>(logged_payload(message)).error().display());
    return std::nullopt;
  }
  return std::move(*read);
}

// Changes the settings under the write lock and hands back a copy; the lock is gone before
// save_config runs, which may take it again to fill an empty project folder.
template <class F>
std::optional<AppConfig> change_settings(F&& change) {
  std::optional<AppConfig> copy;
  APP_CONFIG.update([&](AppConfig& settings) {
    change(settings);
    copy = settings;
  });
  return copy;
}

void save_email(const Incoming& message) {
  auto email = payload<EmailPayload>(message, "Valid Email Payload");
  if (!email) return;
  auto settings = change_settings([&](AppConfig& c) { c.user_email = email->email; });
  if (!settings) return;
  save_config(data_folder(), std::move(settings), page_notices());
  log::out("Saving email: {}", email->email);
}

void save_api_key(const Incoming& message) {
  auto key = payload<APIKeyPayload>(message, "Valid API Key Payload");
  if (!key) return;
  auto settings = change_settings([&](AppConfig& c) { c.api_key = key->api_key; });
  if (!settings) return;
  save_config(data_folder(), std::move(settings), page_notices());
  log::out("Saving API KEY: {}", key->api_key.empty() ? "" : "***");
  if (auto value = cell<SigApiKeyValue>("save_api_key", "API key cell")) value->set({key->api_key});
}

void do_logout(const Incoming&) {
  auto settings = change_settings([](AppConfig& c) { c.api_key.clear(); });
  if (!settings) return;
  save_config(data_folder(), std::move(settings), page_notices());
  if (auto value = cell<SigApiKeyValue>("do_logout", "API key cell")) value->set({""});
  go("do_logout", Route::LoginForm);
  log::out("Logged out, API key cleared.");
}

void navigate_main(const Incoming&) { go("navigate_main", Route::AppMenu); }

void do_save_project(const Incoming&) {
  log::out("do_save_project called");
  auto ref_saved = workspace_cell<SigRefSaved>("do_save_project");
  if (!ref_saved) return;
  log::out("call_save_project called");
  std::optional<std::string> folder;
  APP_CONFIG.read([&](const AppConfig& c) { folder = c.project_folder; });
  if (!folder) return;
  log::out("Modify values {}", json::debug_text(*folder));
  APP_PROJECT.update([](ProjectFile& p) { p.is_ref_saved = true; });
  if (!APP_PROJECT.exists()) return;
  log::out("Before Extract");
  APP_PROJECT.read([&](const ProjectFile& project) {
    log::out("Extracting Project {}", json::debug_text(project));
    save_project_file(*folder, project, false, page_notices());
    log::out("Project Saved");
    ref_saved->set({true});
  });
}

void do_save_project_ok(const Incoming&) { log::out("SAVE PROJECT > OK"); }

void do_back_project(const Incoming&) {
  log::out("do_back_project called");
  auto ref_saved = workspace_cell<SigRefSaved>("do_back_project");
  if (!ref_saved) return;
  auto class_picked = workspace_cell<SigClassPicked>("do_back_project");
  if (!class_picked) return;
  APP_PROJECT.update([](ProjectFile& p) { p.is_ref_saved = false; });
  class_picked->set({false});
  ref_saved->set({false});
  go("do_back_project", Route::AppMenu);
}

// Opening a project from the page the listener runs in.
class PageOpenView final : public ProjectOpenView {
 public:
  void set_file_open(std::string path) override {
    if (auto file_open = cell<SigFileOpen>("do_open_project", "opened-file cell")) file_open->set({std::move(path)});
  }
  void navigate_to(Route route) override { go("do_open_project", route); }
};

void do_open_project(const Incoming& message) {
  auto path = payload<PathPayload>(message, "Valid path Payload");
  if (!path) return;
  PageOpenView view;
  open_project_file(path->path, view);
}

void do_delete_local(const Incoming& message) {
  auto sid = payload<DeletePayload>(message, "Valid delete Payload");
  if (!sid) return;
  spawn_delete_local(sid->sid);
}

void do_save_name(const Incoming& message) {
  auto save = payload<SavePayload>(message, "Valid save Payload");
  if (!save) return;
  std::string sid = save->sid;
  std::string name = save->name;
  auto entries = workspace_cell<std::vector<ProjectEntries>>("do_save_name");
  if (!entries) return;
  ui::spawn(save_name_task(std::move(sid), std::move(name), *entries));
}

void do_manual(const Incoming& message) {
  auto manual = payload<ManualPayload>(message, "Valid save Payload");
  if (!manual) return;
  std::string sid = manual->sid;
  auto entries = workspace_cell<std::vector<ProjectEntries>>("do_manual");
  if (!entries) return;
  ui::spawn(manual_mark_task(std::move(sid), *entries));
}

struct Method {
  std::string_view name;
  void (*run)(const Incoming&);
};

// Names match exactly: case and surrounding spaces count, and the "_cancel" answers and
// "do_project_save" have no method.
constexpr std::array<Method, 11> methods{{
    {"save_email", save_email},
    {"save_api_key", save_api_key},
    {"do_logout", do_logout},
    {"navigate_main", navigate_main},
    {"do_save_project", do_save_project},
    {"do_save_project_ok", do_save_project_ok},
    {"do_back_project", do_back_project},
    {"do_open_project", do_open_project},
    {"do_delete_local", do_delete_local},
    {"do_save_name", do_save_name},
    {"do_manual", do_manual},
}};

}  // namespace

void spawn_delete_local(std::string sid) {
  auto entries = workspace_cell<std::vector<ProjectEntries>>("do_delete_local");
  if (!entries) return;
  ui::spawn(delete_task(std::move(sid), *entries));
}

void handle_ipc_message(std::string_view text, const ui::Owner& page) {
  auto read = json::from_json<Incoming>(text);
  if (!read) {
    log::err("Valid Syscall: {}", read.error().display());
    return;
  }
  const Incoming& message = *read;
  log::out_partial("Incoming " + json::debug_text(Incoming{message.method_name, logged_payload(message)}));
  for (const Method& method : methods) {
    if (method.name == message.method_name) {
      // Every lookup of the method (cells, router, notices, tasks) is the page's.
      page.within([&] { method.run(message); });
      return;
    }
  }
  log::out("Unknown IPC method: {}", message.method_name);
}

}  // namespace tallisk::bridge
