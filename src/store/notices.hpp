// Where the outcome of a write is told to the user. The store does not know the page: its
// caller hands it the notices of the page it runs for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tallisk::store {

class Notices {
 public:
  // kind: "success", "info", "warning", "danger" or "error"; text: HTML, every value in it passed
  // through notice_text or notice_path.
  using Show = std::function<void(std::string_view kind, std::string_view text)>;

  // Drops every notice: there is no page to show one yet.
  Notices() = default;
  explicit Notices(Show show) : show_(std::move(show)) {}

  void operator()(std::string_view kind, std::string_view text) const {
    if (show_) show_(kind, text);
  }

 private:
  Show show_;
};

// A text from outside the program, such as a service reply's message, as notices show it:
// escaped for HTML, so its markup is shown as text and never runs in the page.
std::string notice_text(std::string_view text);

// A path as notices show it: every backslash as a forward slash, escaped for HTML.
std::string notice_path(std::string_view path);

}  // namespace tallisk::store
