#include "platform/ui/router.hpp"

#include "platform/text/hex_digit.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/detail/fatal.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

namespace tallisk::ui {
namespace {

struct RouteName {
  Route route;
  std::string_view name;
};

constexpr std::array<RouteName, 7> kRoutes{{
    {Route::LoginForm, "LoginForm"},
    {Route::TabEULA, "TabEULA"},
    {Route::TabConfig, "TabConfig"},
    {Route::TabEdit, "TabEdit"},
    {Route::TabNew, "TabNew"},
    {Route::AppMenu, "AppMenu"},
    {Route::TabSelectFolder, "TabSelectFolder"},
}};

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = text::hex_digit_value(text[i + 1]);
      const int low = text::hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The segments after the leading "/"; "/" alone has none.
std::vector<std::string> segments_of(std::string_view path, bool decode) {
  std::vector<std::string> segments;
  std::string_view rest = path.substr(1);
  if (rest.empty()) {
    return segments;
  }
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    segments.push_back(decode ? percent_decode(segment) : std::string(segment));
    if (slash == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

std::string mismatch(const std::vector<std::string>& expected, const std::vector<std::string>& found) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i >= found.size()) {
      return fmt::format("segment {} \"{}\" is missing", i + 1, expected[i]);
    }
    if (expected[i] != found[i]) {
      return fmt::format("segment {} is \"{}\", not \"{}\"", i + 1, found[i], expected[i]);
    }
  }
  if (found.size() > expected.size()) {
    return fmt::format("segment {} \"{}\" is left over", expected.size() + 1, found[expected.size()]);
  }
  return {};
}

}  // namespace

std::string RouteParseError::message() const {
  std::string text = fmt::format("no route matches \"{}\":", path);
  for (const std::string& reason : reasons) {
    text += "\n  ";
    text += reason;
  }
  return text;
}

Result<Route, RouteParseError> parse_route(std::string_view text) {
  RouteParseError error{std::string(text), {}};
  std::string_view path = text.substr(0, text.find('#'));
  path = path.substr(0, path.find('?'));
  // "/" itself keeps its slash: it is the root route's whole path.
  if (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path.empty() || path.front() != '/') {
    for (const RouteName& route : kRoutes) {
      error.reasons.push_back(fmt::format("{} ({}): the path does not start with \"/\"", route.name,
                                          route_path(route.route)));
    }
    return fail(std::move(error));
  }
  const std::vector<std::string> found = segments_of(path, true);
  for (const RouteName& route : kRoutes) {
    const std::string why = mismatch(segments_of(route_path(route.route), false), found);
    if (why.empty()) {
      return route.route;
    }
    error.reasons.push_back(fmt::format("{} ({}): {}", route.name, route_path(route.route), why));
  }
  return fail(std::move(error));
}

namespace {

struct RouterProps {
  PageFor pages;
  Route start;
  // The router's configuration is fixed for its life.
  bool operator==(const RouterProps&) const { return true; }
};

Element render_router(const RouterProps& props) {
  auto history = use_signal(std::vector<std::string>{std::string(route_path(props.start))});
  provide_context(RouterContext{history});
  // Only valid paths are ever pushed.
  auto route = parse_route(history.read().back());
  return props.pages(route ? *route : props.start);
}

}  // namespace

Element router(PageFor pages, Route start) {
  return component(&render_router, RouterProps{std::move(pages), start});
}

void navigate_to(Route route) {
  std::optional<RouterContext> router = try_use_context<RouterContext>();
  if (!router) {
    detail::fatal(fmt::format("ui: navigate_to({}) called outside the router's component tree", route_path(route)));
  }
  router->history.update([&](std::vector<std::string>& history) { history.emplace_back(route_path(route)); });
}

}  // namespace tallisk::ui
