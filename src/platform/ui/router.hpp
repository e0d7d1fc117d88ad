// The router: an in-memory history of paths starting at the start route's, the page of the
// current path, and links, over a route table the program provides.
#pragma once

#include "platform/ui/node.hpp"
#include "platform/ui/route_table.hpp"
#include "platform/ui/signal.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tallisk::ui {

// What the router provides to the components below it.
struct RouterContext {
  RouteTable routes;
  Signal<std::vector<std::string>> history;
};

namespace detail {

// Renders pages(index in routes of the current path's route). The history starts at the path
// of routes[start].
Element router(RouteTable routes, std::function<Element(std::size_t)> pages, std::size_t start);

// Pushes a path of the router's table onto the history. Anywhere but below the router it is a
// fatal stop.
void navigate_to_path(std::string_view path);

// The path of the route that address names in the table of the router above, if any.
std::optional<std::string_view> route_path_in_router(std::string_view address);

template <class... C>
Element link_inside(std::string path, C&&... children) {
  return a(std::forward<C>(children)...).href(path).on_click([path] { navigate_to_path(path); });
}

}  // namespace detail

// Renders pages(current route). The history starts at start's path.
template <RouteEnum R>
Element router(std::type_identity_t<std::function<Element(R)>> pages, R start) {
  return detail::router(
      route_table(start),
      [pages = std::move(pages)](std::size_t index) { return pages(static_cast<R>(index)); },
      static_cast<std::size_t>(start));
}

// Pushes the route's path onto the history; the router then renders that page. From a render,
// handler, effect or task of a component below the router; anywhere else it is a fatal stop.
template <RouteEnum R>
void navigate_to(R route) {
  detail::navigate_to_path(route_entry(route).path);
}

// A link inside the window: <a href="/path"> that navigates instead of leaving the page.
template <RouteEnum R, class... C>
Element link(R target, C&&... children) {
  return detail::link_inside(std::string(route_entry(target).path), std::forward<C>(children)...);
}

// A path of the router's route table navigates inside; any other address opens in the system
// browser (<a href=... target="_blank">, which the window shell hands over).
template <class... C>
Element link(std::string address, C&&... children) {
  if (std::optional<std::string_view> path = detail::route_path_in_router(address)) {
    return detail::link_inside(std::string(*path), std::forward<C>(children)...);
  }
  return a(std::forward<C>(children)...).href(std::move(address)).attr("target", "_blank");
}

}  // namespace tallisk::ui
