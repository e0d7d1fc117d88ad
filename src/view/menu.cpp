#include "view/menu.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/deployment/deployment.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/script_host.hpp"
#include "service/news_resource.hpp"
#include "store/app_state.hpp"
#include "view/page_frame.hpp"

#include "generated/asset_names.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;

// The shortest digits that read back as the same float (to_chars' scientific form), laid out
// without an exponent: fixed form would print the float's exact, longer value (1e30 has 31
// digits of noise in it).
std::string shortest_plain(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return "0";
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));

  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  const long point = exponent + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= count) return sign + digits + std::string(static_cast<std::size_t>(point - count), '0');
  return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

std::string grouped(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string product_site() { return deployment::setting("TALLISK_PRODUCT_SITE", TALLISK_DEFAULT_PRODUCT_SITE); }

void go_to_config() { navigate_to(Route::TabConfig); }
void go_to_new() { navigate_to(Route::TabNew); }
void go_to_edit() { navigate_to(Route::TabEdit); }
void on_scripts() { notify("info", "Contact our support to open this access"); }
// The listener belongs to the toolbar, so leaving the menu ends it.
void on_logout() { spawn(bridge::prompt_listener(" askLogout(); ")); }

// The login page asks whether the menu has been shown.
void mark_from_main_ui() { consume_context<Signal<SigFromMainUI>>().set({true}); }

void paint_background() {
  if (window::ScriptHost* host = window::script_host()) host->run_script("document.body.className = 'bg-blue';");
}

std::string current_api_key() {
  std::string key;
  APP_CONFIG.read([&key](const AppConfig& settings) { key = settings.api_key; });
  return key;
}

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
  return div(div(div(img().attr("src", assets::asset_url(c.image)).style("width: 100px; height: auto;"))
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
      {assets::config_gif, "height: 90px; font-size: 4rem; color: #6c757d;", "Application configuration",
       "btn btn-dark", "CONFIGURE", go_to_config},
      {assets::add_gif,
       "height: 90px; font-size: 4rem; color:rgb(56, 156, 10); background-color:rgb(208, 244, 218);",
       "Create new project", "btn btn-success", "CREATE", go_to_new},
      {assets::edit_gif,
       "height: 90px; font-size: 4rem; color:rgb(239, 203, 0); background-color:rgb(255, 242, 129);",
       "View existing projects", "btn btn-success", "VIEW", go_to_edit},
      {assets::script_gif,
       "height: 90px; font-size: 4rem; color:rgb(71, 71, 68); background-color:rgb(89, 89, 86);",
       "Advance automation", "btn btn-success", "SCRIPTS", on_scripts},
  };
  Children row;
  for (const Card& c : table) row.push_back(card(c, row.empty()));
  return div(std::move(row)).cls("container mt-3 mb-0 d-flex flex-wrap gap-3 justify-content-start");
}

Element news_block(const std::vector<NewsItem>& news) {
  return div(h6(img().attr("src", assets::asset_url(assets::alert_gif)).cls("me-2").style("width: 24px; height: auto;"),
                "Latest Updates")
                 .cls("mb-3"),
             ul(news_items(news)).cls("list-group"))
      .cls("ps-4 pe-4 mt-0 pt-3 border-top");
}

}  // namespace

std::string credits_text(float credits) {
  const std::string plain = shortest_plain(credits);
  const std::size_t dot = plain.find('.');
  std::string_view whole = std::string_view(plain).substr(0, dot);
  const std::string_view rest = dot == std::string::npos ? std::string_view() : std::string_view(plain).substr(dot);
  std::string out;
  if (!whole.empty() && whole.front() == '-') {
    out = "-";
    whole.remove_prefix(1);
  }
  out += grouped(whole);
  out += rest;
  return out;
}

std::string news_address(std::string_view site, std::string_view uri) {
  return std::string(site) + "/pages/" + text::replace_all(uri, "_", "/");
}

std::vector<Element> news_items(const std::vector<NewsItem>& news) {
  const std::string site = product_site();
  std::vector<Element> items;
  items.reserve(news.size());
  for (const NewsItem& item : news) {
    items.push_back(li(a(img().attr("src", assets::asset_url(assets::blog_gif))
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
  const float credits = use_context<Signal<SigCredits>>().read().value;
  return div(div(div(button(i().cls("fa-solid fa-lock"), span("Logout").cls("ms-2"))
                         .cls("btn btn-outline-dark text-warning")
                         .title("Logout")
                         .attr("aria-label", "Logout")
                         .on_click(on_logout))
                     .cls("btn-group me-2")
                     .attr("role", "group")
                     .attr("aria-label", "Basic actions"),
                 b(span(i().cls("fa-solid fa-hand-holding-dollar me-2"), "CREDITS").cls("badge bg-success me-2"),
                   a(span(credits_text(credits))
                         .cls("badge bg-light")
                         .style("cursor: pointer; color: #4CAF50; font-size: 0.8rem")
                         .title("Your current credits. Not a realtime data."))
                       .cls("text-decoration-none text-white")))
                 .cls("toolbar btn-toolbar d-flex align-items-center justify-content-between")
                 .attr("role", "toolbar")
                 .attr("aria-label", "Toolbar with button groups")
                 .style("background: #1a1b1d; padding:0; padding-left: 0.5rem; padding-right: 0.5rem; "
                        "position: fixed; width: 100%;"))
      .id("toolbar")
      .cls("container-fluid");
}

Element AppMenu() {
  auto news_list = use_signal(std::vector<NewsItem>{});
  use_effect(mark_from_main_ui);
  paint_background();
  std::string api_key = current_api_key();
  use_resource([api_key = std::move(api_key), news_list]() -> asio::awaitable<void> {
    if (auto news = co_await service::news_resource(api_key)) news_list.set(std::move(*news));
  });

  return page_frame(
      "AppMenu",
      div(div().cls("line"), div().cls("line"), div().cls("line")).cls("lines"),
      component(MenuToolbar),
      div(cards(), news_block(news_list.read()))
          .cls("p-0")
          .style("min-height: 100vh; overflow: hidden; margin-top: 70px !important;"));
}

}  // namespace tallisk
