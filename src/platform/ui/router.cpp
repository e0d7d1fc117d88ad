/*
 * Renders the page for the last path in an in-memory history of paths, which lives in a signal.
 * router() wraps the table, page callback and start index into a component. Its render seeds the
 * history with the start route's path, provides a RouterContext to its subtree and renders pages()
 * for the index the last path parses to. navigate_to_path and route_path_in_router find that
 * context from the calling component: the first appends a path, so the router renders again; the
 * second maps an address to the table's own path.
 */
#include "platform/ui/router.hpp"

#include "platform/ui/context.hpp"
#include "platform/ui/detail/fatal.hpp"

#include <fmt/format.h>

#include <optional>

namespace tallisk::ui {
namespace {

struct RouterProps {
  RouteTable routes;
  std::function<Element(std::size_t)> pages;
  std::size_t start;
  // The router's configuration is fixed for its life.
  bool operator==(const RouterProps&) const { return true; }
};

Element render_router(const RouterProps& props) {
  auto history = use_signal(std::vector<std::string>{std::string(props.routes[props.start].path)});
  provide_context(RouterContext{props.routes, history});
  // Only paths of the table are ever pushed.
  auto index = parse_path(props.routes, history.read().back());
  // A last path that parses to no route falls back to the start page rather than failing the
  // render.
  return props.pages(index ? *index : props.start);
}

}  // namespace

Element detail::router(RouteTable routes, std::function<Element(std::size_t)> pages,
                       std::size_t start) {
  return component(&render_router, RouterProps{routes, std::move(pages), start});
}

void detail::navigate_to_path(std::string_view path) {
  std::optional<RouterContext> router = try_use_context<RouterContext>();
  if (!router) {
    detail::fatal(
        fmt::format("ui: navigate_to({}) called outside the router's component tree", path));
  }
  // Every call appends, even for the path already shown, so the history only grows.
  router->history.update([&](std::vector<std::string>& history) { history.emplace_back(path); });
}

std::optional<std::string_view> detail::route_path_in_router(std::string_view address) {
  std::optional<RouterContext> router = try_use_context<RouterContext>();
  if (!router) {
    return std::nullopt;
  }
  Result<std::size_t, RouteParseError> index = parse_path(router->routes, address);
  if (!index) {
    return std::nullopt;
  }
  // Returns the table's stored path rather than the address, so "/about/?x" maps to "/about".
  return router->routes[*index].path;
}

}  // namespace tallisk::ui
