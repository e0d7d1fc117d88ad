// The main menu ("/tab_menu"): four cards, the service's latest news, and a toolbar with Logout
// and the user's marking credits.
#pragma once

#include "model/service_records.hpp"
#include "platform/ui/node.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallisk {

// The page. Looks up Signal<SigFromMainUI> (set once shown) and, in its toolbar,
// Signal<SigCredits>; fetches the news with the key saved in the settings when it is built.
ui::Element AppMenu();

// The page body's background from the menu's first showing on; a page loaded again after its
// process ended gets it again from the program.
inline constexpr std::string_view menu_background_script = "document.body.className = 'bg-blue';";
// Logout (a confirmation in the page that ends in `do_logout`) and the credits badge.
ui::Element MenuToolbar();

// "do_logout": the key goes from the settings (the e-mail address stays) and the login shows.
void logout();

// A news item's page on the product web site: site + "/pages/" + uri with every "_" as "/".
std::string news_address(std::string_view site, std::string_view uri);

// The news list's items, in the list's order, linking under the deployment's product site.
std::vector<ui::Element> news_items(const std::vector<NewsItem>& news);

}  // namespace tallisk
