/*
 * Tells addresses of the page's own origin from the outside addresses the system browser may open;
 * both checks look only at the start of the address.
 */
#include "platform/window/page_origin.hpp"

#include <cctype>
#include <string>

namespace tallisk::window {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(PAGE_ORIGIN)) return false;
  // "tallisk://app.other/" and "tallisk://app:1/" name other origins.
  const std::string_view rest = uri.substr(PAGE_ORIGIN.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool opens_in_browser(std::string_view uri) {
  return starts_with_ignoring_case(uri, "https://") || starts_with_ignoring_case(uri, "http://") ||
         starts_with_ignoring_case(uri, "mailto:");
}

}  // namespace tallisk::window
