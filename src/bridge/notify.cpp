#include "bridge/notify.hpp"

#include "bridge/page_helpers.hpp"
#include "platform/text/escape.hpp"

#include <algorithm>
#include <utility>

namespace tallisk {
namespace {

// Notices come from the UI thread only, like every page call.
NoticeSink& sink() {
  static NoticeSink current;
  return current;
}

}  // namespace

void notify(std::string_view kind, std::string_view text) {
  if (sink()) {
    sink()(kind, text);
  } else {
    bridge::show_notice(kind, text);
  }
}

std::string notice_text(std::string_view text) { return text::escape_html(text); }

std::string notice_path(std::string_view path) {
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return notice_text(shown);
}

void set_notice_sink(NoticeSink next) { sink() = std::move(next); }

}  // namespace tallisk
