/*
 * Builds the root of the UI tree. App provides the program's parts and the app-wide cells as
 * context, loads the saved settings into APP_CONFIG and the login cells, starts the credits poller
 * and hands the window to the router. create_blank_settings runs before load_settings, so
 * APP_CONFIG holds a default AppConfig even when no settings file can be read. page_head supplies
 * the styles and scripts that the served document places around the rendered page.
 */
#include "app/root_view.hpp"

#include "app/routes.hpp"
#include "bridge/notify.hpp"
#include "bridge/page_helpers.hpp"
#include "platform/deployment/deployment.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "service/credits.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "view/account_methods.hpp"
#include "view/check_key.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/quit_question.hpp"

#include "generated/web_texts.hpp"

#include <string>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;

// Leaves an existing APP_CONFIG alone and otherwise stores a default AppConfig. If create returns
// false after exists() said no, the cell was filled in between the two calls, and that stops the
// program.
void create_blank_settings() {
  if (store::APP_CONFIG.exists()) return;
  if (!store::APP_CONFIG.create(AppConfig{})) {
    log::fatal("Fatal error: APP_CONFIG was unexpectedly set by another thread simultaneously!");
  }
}

// The settings file into APP_CONFIG, and the saved key into the login cells.
void load_settings(Signal<SigAutoLogin> auto_login, Signal<SigApiKey> key_pending,
                   Signal<SigApiKeyValue> key_value) {
  // Start-up must set APP_DATA before the root view renders, because it names the folder the
  // settings are read from.
  const auto data = store::APP_DATA.get();
  if (!data) log::fatal("App data not initialized");
  auto loaded = store::load_config(*data, bridge::page_notices());
  // When the read fails, the cells keep their defaults: no key value, nothing pending, no check,
  // and APP_CONFIG stays at the default from create_blank_settings.
  if (!loaded) {
    log::out("Cant load config");
    return;
  }
  store::APP_CONFIG.replace(*loaded);
  // The saved key is checked only when both the key and the email are present. A key alone still
  // goes into key_value below, and so reaches the credits poller. key_pending is set before the
  // task is spawned, so the first render already shows the wait.
  if (!loaded->api_key.empty() && !loaded->user_email.empty()) {
    key_pending.set({true});
    spawn(check_key_task(loaded->api_key, loaded->user_email, auto_login, key_pending));
  }
  key_value.set({loaded->api_key});
  // Logged from APP_CONFIG after the replace. debug_text shows the email but masks the key and the
  // storage secrets, as the root view test checks.
  store::APP_CONFIG.read(
      [](const AppConfig& settings) { log::out("Config {} loaded", json::debug_text(settings)); });
}

// The host is read from the deployment setting named by host_setting, falling back to
// default_host, and path is appended unchanged.
Element stylesheet_link(const char* host_setting, const char* default_host, const char* path) {
  return link_element()
      .attr("rel", "stylesheet")
      .href(deployment::setting(host_setting, default_host) + path);
}

}  // namespace

ServedHead page_head() {
  return {
      .before =
          {
              style(raw_text(std::string(web::paper_dashboard_css))),
              stylesheet_link("TALLISK_FONT_HOST", TALLISK_DEFAULT_FONT_HOST,
                              "/css?family=Montserrat:400,700,200"),
              style(raw_text(std::string(web::bootstrap_css))),
              stylesheet_link("TALLISK_ICON_HOST", TALLISK_DEFAULT_ICON_HOST,
                              "/ajax/libs/font-awesome/6.4.0/css/all.min.css"),
              style(raw_text(std::string(web::sweetalert2_css))),
              script(raw_text(std::string(web::jquery_js))),
              script(raw_text(std::string(web::sweetalert2_js))),
              style(raw_text(std::string(web::page_style))),
              script(raw_text(std::string(web::bootstrap_bundle_js))),
              script(raw_text(std::string(web::bootstrap_notify_js))),
          },
      .after = {script(raw_text(std::string(web::page_script)))},
  };
}

// key is a handle to the context cell, captured by value. read_key peeks it on every call, so a
// key saved later is used on the poller's next cycle without a re-render. An empty key makes the
// poller skip its fetch and log that it did.
asio::awaitable<void> start_credits_poller(Signal<SigCredits> credits) {
  const auto key = use_context<Signal<SigApiKeyValue>>();
  auto read_key = [key] { return key.peek().value; };
  auto write_credits = [credits](float balance) { credits.set({balance}); };
  co_await service::credits_poller(kit::service_addresses(), read_key, write_credits);
}

// Reads no cell while rendering, so it renders once per window: the steps below run once. The
// page head around the page comes with the document (page_head).
Element App(const ProgramParts& parts) {
  provide_context(parts.script_host);
  provide_context(parts.pickers);
  provide_context(parts.ipc_handler);
  // Addresses given in the parts win; without them the deployment's own pair is provided.
  provide_context(parts.addresses.value_or(service::deployment_addresses()));
  // The page's own notices, through the script host.
  provide_context(store::Notices(bridge::show_notice));
  provide_context(account_methods());
  provide_context(workspace::EndProgram{parts.end_program});
  auto auto_login = use_signal(SigAutoLogin{});
  auto key_pending = use_signal(SigApiKey{});
  auto key_value = use_signal(SigApiKeyValue{});
  auto from_main = use_signal(SigFromMainUI{});
  auto file_open = use_signal(SigFileOpen{});
  // Must run before load_settings, which replaces this default only when the file reads.
  create_blank_settings();
  auto credits = use_signal(SigCredits{});

  provide_context(auto_login);
  provide_context(key_pending);
  provide_context(from_main);
  provide_context(file_open);
  provide_context(credits);
  provide_context(key_value);

  // Runs after every cell is provided, because the check task and the poller find the cells
  // through the context.
  load_settings(auto_login, key_pending, key_value);
  // Starts the credits poller as a resource of this component; each balance it reads is written
  // into credits.
  use_resource([credits] { return start_credits_poller(credits); });
  // The router's start route is the login form.
  return component(WindowWithMinSize);
}

Element WindowWithMinSize() { return router(page_for, Route::LoginForm); }

}  // namespace tallisk
