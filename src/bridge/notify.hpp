// Page notices. Until a page exists there is nowhere to show one, and a notice is dropped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tallisk {

// UI thread. kind: "success", "info", "warning", "danger" or "error"; text: HTML, every value in
// it passed through notice_text or notice_path. Goes to the notice sink when one is installed,
// else to the page as a notice that closes by itself.
void notify(std::string_view kind, std::string_view text);

// A text from outside the program, such as a service reply's message, as notices show it:
// escaped for HTML, so its markup is shown as text and never runs in the page.
std::string notice_text(std::string_view text);

// A path as notices show it: every backslash as a forward slash, escaped for HTML.
std::string notice_path(std::string_view path);

// Takes the notices in place of the page (tests, benchmarks); an empty function removes it.
using NoticeSink = std::function<void(std::string_view kind, std::string_view text)>;
void set_notice_sink(NoticeSink sink);

}  // namespace tallisk
