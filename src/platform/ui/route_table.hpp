// A route table as the router reads it, and the parser that finds a path's route in one. The
// program names its routes; the router only knows them through their table.
#pragma once

#include "platform/result.hpp"

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tallisk::ui {

// One route: its name, for the parse errors, and its path ("/", "/a" or "/a/b").
struct RouteEntry {
  std::string_view name;
  std::string_view path;
};

// The routes in the order the parser tries them.
using RouteTable = std::span<const RouteEntry>;

struct RouteParseError {
  std::string path;
  // For each route, in table order, why it did not match.
  std::vector<std::string> reasons;
  std::string message() const;
};

// Cuts the fragment and the query, drops one trailing "/", needs a leading "/", splits at "/",
// percent-decodes each segment and takes the first route whose segments equal them exactly:
// its index in the table.
Result<std::size_t, RouteParseError> parse_path(RouteTable routes, std::string_view path);

// A route type: an enumeration whose values index the table that route_table(route), found by
// argument-dependent lookup, returns.
template <class R>
concept RouteEnum = std::is_enum_v<R> && requires(R route) {
  { route_table(route) } -> std::convertible_to<RouteTable>;
};

template <RouteEnum R>
constexpr const RouteEntry& route_entry(R route) {
  return route_table(route)[static_cast<std::size_t>(route)];
}

template <RouteEnum R>
Result<R, RouteParseError> parse_route(std::string_view path) {
  Result<std::size_t, RouteParseError> index = parse_path(route_table(R{}), path);
  if (!index) {
    return fail(index.error());
  }
  return static_cast<R>(*index);
}

}  // namespace tallisk::ui
