/*
 * Builds the main menu page: a row of cards that move to other routes or show a notice, a news
 * list fetched with the API key saved when the page was built, and a toolbar whose Logout button
 * starts a confirmation prompt in the page. On its first render the page marks SigFromMainUI, so
 * the login page can tell it follows a logout. logout() clears the saved key, empties the key cell
 * when one is provided and returns to the login route. news_address and news_items turn the
 * service's news records into links under the product site.
 */
#include "view/menu.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/deployment/deployment.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/ui.hpp"
#include "service/news_resource.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "view/kit/credits_badge.hpp"
#include "view/kit/page_frame.hpp"
#include "view/kit/page_script.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/kit/toolbar.hpp"

#include "generated/asset_names.hpp"

#include <string>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;

std::string product_site() {
  // Read from the deployment's TALLISK_PRODUCT_SITE setting on every call, falling back to the
  // built-in default.
  return deployment::setting("TALLISK_PRODUCT_SITE", TALLISK_DEFAULT_PRODUCT_SITE);
}

// Plain functions, so each card can hold its handler as a function pointer.
void go_to_config() { navigate_to(Route::TabConfig); }
void go_to_new() { navigate_to(Route::TabNew); }
void go_to_edit() { navigate_to(Route::TabEdit); }
// SCRIPTS only shows a notice; it neither navigates nor starts a page run.
void on_scripts() { bridge::notify("info", "Contact our support to open this access"); }
// The listener belongs to the toolbar, so leaving the menu ends it.
void on_logout() { spawn(bridge::prompt_listener(" askLogout(); ")); }

}  // namespace

void logout() {
  // The e-mail address stays. If the settings change does not go through, the key cell and the
  // route are left as they are.
  if (!store::change_saved_settings([](AppConfig& settings) { settings.api_key.clear(); },
                                    bridge::page_notices()))
    return;
  // Only when a key cell is provided above the caller.
  if (auto key = try_use_context<Signal<SigApiKeyValue>>()) key->set({""});
  navigate_to(Route::LoginForm);
  // Logged after the navigation has been asked for.
  log::out("Logged out, API key cleared.");
}

namespace {

// The login page asks whether the menu has been shown.
void mark_from_main_ui() { use_context<Signal<SigFromMainUI>>().set({true}); }

// Run on every render of the menu, not only the first.
void paint_background() { kit::run_page_script(std::string(menu_background_script)); }

// One menu card: image asset name, inline style of the image box, tooltip, button class and label,
// and the handler its button calls.
struct Card {
  std::string_view image;
  const char* box_style;
  const char* title;
  const char* button_class;
  const char* text;
  void (*on_click)();
};

Element card(const Card& c, bool first) {
  std::string box_class = "d-flex justify-content-center align-items-center mb-1";
  if (first) box_class += " bg-light";
  return div(div(div(img()
                         .attr("src", assets::asset_url(c.image))
                         .style("width: 100px; height: auto;"))
                     .cls(std::move(box_class))
                     .style(c.box_style),
                 div(button(c.text).cls(c.button_class).title(c.title).on_click(c.on_click))
                     .cls("d-flex justify-content-center"))
                 .cls("card-body"))
      .cls("card shadow-sm")
      .style("width: 10rem;");
}

Element cards() {
  const Card table[] = {
      {assets::config_gif, "height: 90px; font-size: 4rem; color: #6c757d;",
       "Application configuration", "btn btn-dark", "CONFIGURE", go_to_config},
      {assets::add_gif,
       "height: 90px; font-size: 4rem; color:rgb(56, 156, 10); background-color:rgb(208, 244, "
       "218);",
       "Create new project", "btn btn-success", "CREATE", go_to_new},
      {assets::edit_gif,
       "height: 90px; font-size: 4rem; color:rgb(239, 203, 0); background-color:rgb(255, 242, "
       "129);",
       "View existing projects", "btn btn-success", "VIEW", go_to_edit},
      {assets::script_gif,
       "height: 90px; font-size: 4rem; color:rgb(71, 71, 68); background-color:rgb(89, 89, 86);",
       "Advance automation", "btn btn-success", "SCRIPTS", on_scripts},
  };
  Children row;
  // row is empty only while the first card is built, so only the first card gets first = true and
  // a light box.
  for (const Card& c : table) row.push_back(card(c, row.empty()));
  return div(std::move(row))
      .cls("container mt-3 mb-0 d-flex flex-wrap gap-3 justify-content-start");
}

// The heading and the list are built even with no news; an empty vector gives an empty list.
Element news_block(const std::vector<NewsItem>& news) {
  return div(h6(img()
                    .attr("src", assets::asset_url(assets::alert_gif))
                    .cls("me-2")
                    .style("width: 24px; height: auto;"),
                "Latest Updates")
                 .cls("mb-3"),
             ul(news_items(news)).cls("list-group"))
      .cls("ps-4 pe-4 mt-0 pt-3 border-top");
}

}  // namespace

std::string news_address(std::string_view site, std::string_view uri) {
  // Example: site "S" and uri "release_4_notes" give "S/pages/release/4/notes"; every other
  // character is kept as it is.
  return std::string(site) + "/pages/" + text::replace_all(uri, "_", "/");
}

std::vector<Element> news_items(const std::vector<NewsItem>& news) {
  // Read once for the whole list, so all items link under the same site.
  const std::string site = product_site();
  std::vector<Element> items;
  items.reserve(news.size());
  for (const NewsItem& item : news) {
    items.push_back(li(a(img()
                             .attr("src", assets::asset_url(assets::blog_gif))
                             .title("News update")
                             .style("width: 32px; height: auto;"),
                         item.title)
                           .cls("news_link")
                           .style("font-size: 0.9rem")
                           .attr("target", "_blank")
                           .href(news_address(site, item.uri)))
                        .cls("list-group-item"));
  }
  return items;
}

Element MenuToolbar() {
  // Reading the cell here ties the toolbar to it, so a credits change rerenders the toolbar.
  const float credits = use_context<Signal<SigCredits>>().read().value;
  return kit::page_toolbar(
      {.classes = "toolbar btn-toolbar d-flex align-items-center justify-content-between",
       .style = "background: #1a1b1d; padding:0; padding-left: 0.5rem; padding-right: 0.5rem; "
                "position: fixed; "
                "width: 100%;"},
      {kit::basic_actions({kit::toolbar_button({.title = "Logout",
                                                .aria_label = "Logout",
                                                .icon = "fa-solid fa-lock",
                                                .label = "Logout"})
                               .on_click(on_logout)}),
       kit::credits_badge(credits, {.background = "bg-light", .color = "#4CAF50"})});
}

Element AppMenu() {
  auto news_list = use_signal(std::vector<NewsItem>{});
  // An effect, so the mark is set once after the first render; later renders do not set it again
  // after the login page clears it.
  use_effect(mark_from_main_ui);
  paint_background();
  // Read when the page is built and moved into the resource, so a key saved later is used only on
  // the next visit to the menu.
  std::string api_key = store::current_api_key();
  use_resource([api_key = std::move(api_key), news_list]() -> asio::awaitable<void> {
    // The list changes only when the lookup yields news; otherwise it stays as it was, empty on a
    // first visit.
    if (auto news = co_await service::news_resource(kit::service_addresses(), api_key))
      news_list.set(std::move(*news));
  });

  return kit::page_frame(
      "AppMenu", div(div().cls("line"), div().cls("line"), div().cls("line")).cls("lines"),
      component(MenuToolbar),
      div(cards(), news_block(news_list.read()))
          .cls("p-0")
          .style("min-height: 100vh; overflow: hidden; margin-top: 70px !important;"));
}

}  // namespace tallisk
