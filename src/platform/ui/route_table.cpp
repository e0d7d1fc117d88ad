/*
 * Matches a URL path against a route table. The path loses its fragment, its query and one
 * trailing slash, is split into percent-decoded segments, and is compared segment by segment with
 * each route's undecoded path, in table order. The first exact match gives the index; otherwise
 * every route adds a reason to the error, which message() lists under the path.
 */
#include "platform/ui/route_table.hpp"

#include "platform/text/hex_digit.hpp"

#include <fmt/format.h>

namespace tallisk::ui {
namespace {

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist, so "a%2" keeps its % as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = text::hex_digit_value(text[i + 1]);
      const int low = text::hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%2F" the value is 2*16+15 = 47, and i then skips both digits.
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
  // substr(1) drops the leading slash, and "/a//b" yields "a", "", "b", so an empty segment
  // counts.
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

// Returns an empty string on a match; otherwise the first difference, a missing, differing or
// extra segment, numbered from 1.
std::string mismatch(const std::vector<std::string>& expected,
                     const std::vector<std::string>& found) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i >= found.size()) {
      return fmt::format("segment {} \"{}\" is missing", i + 1, expected[i]);
    }
    if (expected[i] != found[i]) {
      return fmt::format("segment {} is \"{}\", not \"{}\"", i + 1, found[i], expected[i]);
    }
  }
  if (found.size() > expected.size()) {
    return fmt::format("segment {} \"{}\" is left over", expected.size() + 1,
                       found[expected.size()]);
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

Result<std::size_t, RouteParseError> parse_path(RouteTable routes, std::string_view text) {
  RouteParseError error{std::string(text), {}};
  // The fragment is cut first, so "/a/?x=1#y" becomes "/a/?x=1", then "/a/", then "/a".
  std::string_view path = text.substr(0, text.find('#'));
  path = path.substr(0, path.find('?'));
  // "/" itself keeps its slash: it is the root route's whole path.
  if (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path.empty() || path.front() != '/') {
    for (const RouteEntry& route : routes) {
      error.reasons.push_back(
          fmt::format("{} ({}): the path does not start with \"/\"", route.name, route.path));
    }
    return fail(std::move(error));
  }
  const std::vector<std::string> found = segments_of(path, true);
  for (std::size_t index = 0; index < routes.size(); ++index) {
    const RouteEntry& route = routes[index];
    // Route paths are split without decoding, so they are compared as written.
    const std::string why = mismatch(segments_of(route.path, false), found);
    if (why.empty()) {
      return index;
    }
    error.reasons.push_back(fmt::format("{} ({}): {}", route.name, route.path, why));
  }
  return fail(std::move(error));
}

}  // namespace tallisk::ui
