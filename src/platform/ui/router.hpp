// The router: an in-memory history of paths starting at "/", the page of the current path,
// links and the path parser of the route table.
#pragma once

#include "model/route.hpp"
#include "platform/result.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/signal.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::ui {

struct RouteParseError {
  std::string path;
  // For each route, in table order, why it did not match.
  std::vector<std::string> reasons;
  std::string message() const;
};

// Cuts the fragment and the query, drops one trailing "/", needs a leading "/", splits at "/",
// percent-decodes each segment and takes the first route whose segments equal them exactly.
Result<Route, RouteParseError> parse_route(std::string_view path);

// What the router provides to the components below it.
struct RouterContext {
  Signal<std::vector<std::string>> history;
};

using PageFor = std::function<Element(Route)>;

// Renders pages(current route). The history starts at start's path ("/" by default).
Element router(PageFor pages, Route start = Route::LoginForm);

// Pushes the route's path onto the history; the router then renders that page. From a render,
// handler, effect or task of a component below the router; anywhere else it is a fatal stop.
void navigate_to(Route route);

// A link inside the window: <a href="/path"> that navigates instead of leaving the page.
template <class... C>
Element link(Route target, C&&... children) {
  return a(std::forward<C>(children)...).href(std::string(route_path(target))).on_click([target] {
    navigate_to(target);
  });
}

// A path of the route table navigates inside; any other address opens in the system browser
// (<a href=... target="_blank">, which the window shell hands over).
template <class... C>
Element link(std::string address, C&&... children) {
  if (auto route = parse_route(address)) {
    return link(*route, std::forward<C>(children)...);
  }
  return a(std::forward<C>(children)...).href(std::move(address)).attr("target", "_blank");
}

}  // namespace tallisk::ui
