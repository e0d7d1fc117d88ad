/*
 * Makes outside text and paths fit for notice HTML: paths get forward slashes first, then both are
 * HTML-escaped.
 */
#include "store/notices.hpp"

#include "platform/text/escape.hpp"

#include <algorithm>

namespace tallisk::store {

std::string notice_text(std::string_view text) { return text::escape_html(text); }

std::string notice_path(std::string_view path) {
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return notice_text(shown);
}

}  // namespace tallisk::store
