/*
 * Builds snippets for notices and the information dialog and runs each behind the bridge script in
 * the current script host. Every caller text goes through escape_script_string for the quote it
 * sits in, so it stays inside its string literal; with no host a call runs nothing.
 */
#include "bridge/page_helpers.hpp"

#include "bridge/bridge_script.hpp"
#include "platform/text/escape.hpp"
#include "platform/window/script_host.hpp"

#include <string>

namespace tallisk::bridge {
namespace {

using text::escape_script_string;
using text::Quote;

// For example ("notify", "success", "Saved") gives " notify('success','top','right', \"Saved\");
// ": the kind is escaped for single quotes, the message for double quotes.
std::string notice_snippet(std::string_view function, std::string_view kind,
                           std::string_view message) {
  std::string snippet = " ";
  snippet.append(function);
  snippet += "('";
  snippet += escape_script_string(kind, Quote::single_quote);
  snippet += "','top','right', \"";
  snippet += escape_script_string(message, Quote::double_quote);
  snippet += "\"); ";
  return snippet;
}

}  // namespace

void run_in_page(std::string_view snippet) {
  window::ScriptHost* host = window::script_host();
  // No host yet: the snippet is dropped, not kept for a later page.
  if (host == nullptr) return;
  // Nothing comes back from a helper, so its run's channel is let go at once.
  window::ScriptRun released = host->eval(build_bridge_script().append(snippet));
}

void show_notice(std::string_view kind, std::string_view message) {
  run_in_page(notice_snippet("notify", kind, message));
}

void notify_perm(std::string_view kind, std::string_view message) {
  run_in_page(notice_snippet("notify_perm", kind, message));
}

void notify_close() { run_in_page(" notify_close(); "); }

void show_info(std::string_view html) {
  std::string snippet =
      " Swal.fire({title: '<i style=\"font-size: 20px\" class=\"fa-solid fa-info\"></i> "
      "Information', html: `<div class=\"mb-3 text-start\">";
  snippet += escape_script_string(html, Quote::backtick);
  snippet +=
      "</div>`, showCancelButton: false, confirmButtonText: 'Ok', "
      "customClass: {confirmButton: 'btn btn-success'}, heightAuto: true}); ";
  run_in_page(snippet);
}

}  // namespace tallisk::bridge
