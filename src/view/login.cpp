/*
 * Builds the login page and the handlers its page script calls back into. LoginForm reads the
 * saved address and three app-wide cells, starts a version lookup and a region lookup whose
 * answers rerender the page, and runs an effect that either clears the cells after a logout or
 * moves on to the menu once a saved key is accepted and the program is current. The LOGIN button
 * starts a page prompt built by otp_login_script. save_email, save_api_key and navigate_main write
 * the settings file and the key cell, then leave for the menu.
 */
#include "view/login.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/ui.hpp"
#include "service/login_resources.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "view/kit/overlay.hpp"
#include "view/kit/page_frame.hpp"
#include "view/kit/page_script.hpp"
#include "view/kit/service_addresses.hpp"

#include "generated/asset_names.hpp"
#include "generated/login_texts.hpp"

#include <ctime>
#include <string>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;

// Marks the one spot in the generated prompt script where the escaped address goes;
// otp_login_script splits the script around it.
constexpr std::string_view email_placeholder = "__USER_EMAIL__";

// Copies the address out within the read callback; an address that was never saved comes back as
// an empty string.
std::string saved_email() {
  std::string email;
  store::APP_CONFIG.read([&email](const AppConfig& settings) { email = settings.user_email; });
  return email;
}

// localtime_r fills a tm owned by this call rather than a shared one; tm_year counts years from
// 1900, hence the sum.
int current_year() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Each press is a fresh run with a listener of its own, owned by this page.
void on_login(const std::string& email) { spawn(bridge::prompt_listener(otp_login_script(email))); }

// came_from_menu is SigFromMainUI as the first render saw it: back from the main menu (a
// logout), nothing may log in by itself.
void auto_login_effect(bool came_from_menu, Signal<SigFromMainUI> from_main,
                       Signal<SigAutoLogin> auto_login, Signal<SigApiKey> key_pending,
                       Signal<bool> version_ok) {
  // Clears all three cells, so the auto_login read below sees false and this run cannot navigate;
  // clearing key_pending also removes the waiting overlay.
  if (came_from_menu) {
    from_main.set({false});
    auto_login.set({false});
    key_pending.set({false});
  }
  // Reading auto_login and version_ok here ties the effect to them, so it runs again when the
  // saved-key check later sets auto_login or when the version answer arrives.
  if (!auto_login.read().value) return;
  // version_ok starts true and only the version lookup turns it false, so an outdated program
  // stays here with its overlay even after a key is accepted.
  if (!version_ok.read()) return;
  // Written without a line break.
  log::out_partial("Auto login triggered from LoginForm");
  navigate_to(Route::AppMenu);
}

// download is the service's download page; this overlay covers the landing content once the
// version lookup has found the program out of date.
Element newer_version_overlay(const std::string& download) {
  return kit::page_overlay(Children{
      img().attr("src", assets::asset_url(assets::down_gif)).style("width: 100px; height: auto;"),
      h3("There is a newer version of this application.", br(), "Please ",
         link(download, "download "), "and re-install it from our source."),
      br(),
      p("Installing the newer version of the app will improve your experience by providing "
        "essential security "
        "enhancements and bug fixes, along with introducing exciting new features and performance "
        "optimizations "
        "that make the app faster and more reliable than ever before.")
          .cls("text-warning text-sm text-justify")
          .style("font-size: 0.8rem; text-align: justify; margin-left: 15vw; margin-right: 15vw;"),
  });
}

// The EULA link is a route and stays inside the app, while the other three are addresses under
// base_url and open outside. The year is taken afresh on each render.
Element footer(const std::string& base_url) {
  return div(p(link(Route::TabEULA, "EULA"), " • ", link(base_url + "/pages/privacy", "Privacy"),
               " • ", link(base_url + "/pages/term", "Terms & Conditions"), " • ",
               link(base_url + "/pages/gdpr", "GDPR"), br(), br(),
               "© Brisvel Example Ltd. All rights reserved " + std::to_string(current_year()), br(),
               "1 Example Street, Sampleton SA1 2MP", br(), "Company registration number 00000000")
                 .cls("mt-0 footer")
                 .style("text-align: center"));
}

}  // namespace

std::string otp_login_script(std::string_view user_email) {
  // Filled around the address, so an address that holds a placeholder stays as it is.
  const std::string_view script = login::otp_login_js;
  // at is where the address goes; the text before it and the text after the placeholder's length
  // are the script's own.
  const std::size_t at = script.find(email_placeholder);
  // HTML-escaped first because the value lands in the input's markup, then escaped for a
  // single-quoted script string because that markup sits inside one: o'brien becomes o&#39;brien,
  // and a backslash is doubled.
  const std::string shown =
      text::escape_script_string(text::escape_html(user_email), text::Quote::single_quote);
  const service::Addresses addresses = kit::service_addresses();
  // The leading line break keeps this script apart from the bridge script it is appended to.
  return "\n" + service::fill_base_url(script.substr(0, at), addresses) + shown +
         service::fill_base_url(script.substr(at + email_placeholder.size()), addresses);
}

Element LoginForm() {
  // True until the version lookup answers otherwise, so no overlay shows while the check is under
  // way; the lookup is requested once for the page, not once per render.
  auto version_ok = use_signal(true);
  use_resource([version_ok]() -> asio::awaitable<void> {
    if (!co_await service::up_to_date(kit::service_addresses())) version_ok.set(false);
  });

  // Read on every render; the LOGIN handler below captures this render's copy.
  std::string email = saved_email();

  auto auto_login = use_context<Signal<SigAutoLogin>>();
  auto key_pending = use_context<Signal<SigApiKey>>();
  auto from_main = use_context<Signal<SigFromMainUI>>();
  // Read at render time and captured by value, so the effect still knows about the logout after it
  // has set from_main back to false.
  const bool came_from_menu = from_main.read().value;

  use_effect([came_from_menu, from_main, auto_login, key_pending, version_ok] {
    auto_login_effect(came_from_menu, from_main, auto_login, key_pending, version_ok);
  });

  // Runs on every render, not only the first: each cell change that rerenders the page sends the
  // script again.
  kit::run_page_script("document.body.className = 'bg-black';");

  const std::string base_url = kit::service_addresses().base_url();

  // Shows "..." until the region lookup answers with its label.
  auto region_text = use_signal(std::string("..."));
  use_resource([region_text]() -> asio::awaitable<void> {
    region_text.set(co_await service::region_label(kit::service_addresses()));
  });

  // The version overlay takes precedence, so an outdated program shows it even while a saved key
  // is being checked.
  const bool up_to_date = version_ok.read();
  const bool checking_key = key_pending.read().value;
  Element shown_overlay = none();
  if (!up_to_date) {
    shown_overlay = newer_version_overlay(base_url + "/pages/download");
  } else if (checking_key) {
    shown_overlay = kit::loading_overlay("Logging in, please wait...");
  }

  return kit::page_frame(
      "LoginForm", div(div().cls("line"), div().cls("line"), div().cls("line")).cls("lines"),
      div(h1("Vorlane").cls("mt-2").style("font-size: 3.5rem;"), b("Trusted and").cls("h6-section"),
          h2("Used in over ", em("3,000"), " schools"), div().cls("line-dec"),
          div(img()
                  .attr("src", assets::asset_url(assets::logo_png))
                  .style("width: 200px; height: auto;"))
              .cls("mb-1"),
          div(span("REGION").cls("badge bg-secondary me-2"),
              span(region_text.read()).cls("text-warning ms-1"))
              .cls("mb-3 text-center"),
          div(button("LOGIN").cls("btn btn-warning").type("submit").on_click([email] {
            // email is the copy taken when this render ran, so a press sends the address as it was
            // saved at the last render.
            on_login(email);
          }),
              link(base_url + "/contact", "SUPPORT").cls("btn btn-dark ms-2")),
          footer(base_url))
          .style("position: relative; z-index: 1;")
          .cls("container d-flex flex-column justify-content-center align-items-center min-vh-100"),
      std::move(shown_overlay));
}

// change_saved_settings is handed the page notices and returns false when the change did not go
// through, in which case nothing is logged. Control characters are escaped in the log line.
void save_email(std::string email) {
  if (!store::change_saved_settings([&email](AppConfig& settings) { settings.user_email = email; },
                                    bridge::page_notices()))
    return;
  log::out("Saving email: {}", text::escape_controls(email));
}

// Same write as save_email, but the log line shows only whether the key is empty. The key cell
// takes the new key only when one is provided above the caller; otherwise only the settings
// change.
void save_api_key(std::string api_key) {
  if (!store::change_saved_settings([&api_key](AppConfig& settings) { settings.api_key = api_key; },
                                    bridge::page_notices()))
    return;
  log::out("Saving API KEY: {}", api_key.empty() ? "" : "***");
  if (auto key = try_use_context<Signal<SigApiKeyValue>>()) key->set({std::move(api_key)});
}

// Goes straight to the menu, with no version or cell check of its own.
void navigate_main() { navigate_to(Route::AppMenu); }

}  // namespace tallisk
