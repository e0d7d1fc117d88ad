/*
 * Turns a message read from the page into a call on the method bodies the page provides.
 * dispatch_message looks the method name up in a fixed table and runs the matching handler inside
 * the page's owner, so the AccountMethods or WorkspaceMethods it finds through the context belong
 * to that page. A handler first reads its payload into a record, logging to standard error and
 * stopping if that fails. It then asks the context for the bodies, again logging and stopping if
 * the page has none. handle_ipc_message is the entry point for raw text, and method_names lists
 * the table.
 */
#include "bridge/dispatcher.hpp"

#include "bridge/notify.hpp"
#include "bridge/provided_methods.hpp"
#include "model/bridge_records.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/context.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::bridge {
namespace {

// The bodies provided to the listener's page; a message can come through a listener of a page
// that has none, and that must not stop the program.
template <class Methods>
std::optional<Methods> provided(std::string_view method, std::string_view what) {
  // An empty optional means no bodies of this type are provided above the current component; the
  // caller then does nothing.
  auto found = ui::try_use_context<Methods>();
  if (!found) log::err("{}: no {} on this page", method, what);
  return found;
}

std::optional<WorkspaceMethods> workspace(std::string_view method) {
  return provided<WorkspaceMethods>(method, "workspace");
}
std::optional<AccountMethods> account(std::string_view method) {
  return provided<AccountMethods>(method, "account methods");
}

template <class P>
std::optional<P> payload(const Incoming& message, std::string_view failure) {
  // In the key's message the error shows no text or number it found: any may be the key.
  auto read = json::from_value<P>(message.payload,
                                  message.holds_key() ? json::Found::masked : json::Found::shown);
  if (!read) {
    // Example: a save_email payload given as a bare string ends here with "Valid Email Payload:
    // invalid type: string ...".
    log::err("{}: {}", failure, read.error().display());
    return std::nullopt;
  }
  return std::move(*read);
}

void save_email(const Incoming& message) {
  auto email = payload<EmailPayload>(message, "Valid Email Payload");
  // A payload that fails to read ends the method before the bodies are looked up, so the only line
  // logged is the read error.
  if (!email) return;
  if (auto pages = account("save_email")) pages->save_email(email->email);
}

void save_api_key(const Incoming& message) {
  auto key = payload<APIKeyPayload>(message, "Valid API Key Payload");
  if (!key) return;
  if (auto pages = account("save_api_key")) pages->save_api_key(key->api_key);
}

void do_logout(const Incoming&) {
  if (auto pages = account("do_logout")) pages->logout();
}

void navigate_main(const Incoming&) {
  if (auto pages = account("navigate_main")) pages->navigate_main();
}

void do_save_project(const Incoming&) {
  // The "called" line is printed before the lookup, so it appears even on a page without a
  // workspace.
  log::out("do_save_project called");
  if (auto page = workspace("do_save_project")) page->save_project();
}

// Only logs; no page body answers it.
void do_save_project_ok(const Incoming&) { log::out("SAVE PROJECT > OK"); }

void do_back_project(const Incoming&) {
  log::out("do_back_project called");
  if (auto page = workspace("do_back_project")) page->back_project();
}

void do_quit_project(const Incoming&) {
  log::out("do_quit_project called");
  if (auto page = workspace("do_quit_project")) page->quit_project();
}

void do_quit_project_cancel(const Incoming&) {
  if (auto page = workspace("do_quit_project_cancel")) page->quit_project_cancel();
}

void do_open_project(const Incoming& message) {
  auto path = payload<PathPayload>(message, "Valid path Payload");
  if (!path) return;
  if (auto pages = account("do_open_project")) pages->open_project(path->path);
}

void do_delete_local(const Incoming& message) {
  auto sid = payload<DeletePayload>(message, "Valid delete Payload");
  if (!sid) return;
  if (auto page = workspace("do_delete_local")) page->delete_local(sid->sid);
}

void do_save_name(const Incoming& message) {
  auto save = payload<SavePayload>(message, "Valid save Payload");
  if (!save) return;
  if (auto page = workspace("do_save_name")) page->save_name(save->sid, save->name);
}

void do_manual(const Incoming& message) {
  auto manual = payload<ManualPayload>(message, "Valid save Payload");
  if (!manual) return;
  if (auto page = workspace("do_manual")) page->manual(manual->sid);
}

// One table row: the exact name and the handler it runs.
struct Method {
  std::string_view name;
  void (*run)(const Incoming&);
};

// Names match exactly: case and surrounding spaces count, and "do_project_save" and the
// "_cancel" answers have no method, but for Quit's: a cancelled question lets Quit ask again.
constexpr std::array<Method, 13> methods{{
    {"save_email", save_email},
    {key_method, save_api_key},
    {"do_logout", do_logout},
    {"navigate_main", navigate_main},
    {"do_save_project", do_save_project},
    {"do_save_project_ok", do_save_project_ok},
    {"do_back_project", do_back_project},
    {"do_quit_project", do_quit_project},
    {"do_quit_project_cancel", do_quit_project_cancel},
    {"do_open_project", do_open_project},
    {"do_delete_local", do_delete_local},
    {"do_save_name", do_save_name},
    {"do_manual", do_manual},
}};

}  // namespace

void dispatch_message(const PageMessage& message, const ui::Owner& page) {
  // A message that does not read gets one line on standard error and nothing on standard output,
  // not even the Incoming line.
  if (!message.incoming) {
    log::err("Valid Syscall: {}", message.incoming.error().display());
    return;
  }
  const Incoming& incoming = *message.incoming;
  // out_partial writes without a newline, so a method's own lines continue the same line. A method
  // that prints nothing of its own leaves the line unended.
  log::out_partial("Incoming " + json::debug_text(incoming));
  // A linear scan of the 13 rows. Names compare byte for byte, so only an exact match runs.
  for (const Method& method : methods) {
    if (method.name == incoming.method_name) {
      // Every lookup of the method (cells, router, notices, tasks) is the page's.
      page.within([&] { method.run(incoming); });
      return;
    }
  }
  // The name is escaped, so control characters print as escapes rather than raw bytes.
  log::out("Unknown IPC method: {}", text::escape_controls(incoming.method_name));
}

void handle_ipc_message(std::string_view text, const ui::Owner& page) {
  // Copies the view into a std::string for read_page_message, then dispatches whatever it read,
  // failures included.
  dispatch_message(read_page_message(std::string(text)), page);
}

std::vector<std::string_view> method_names() {
  std::vector<std::string_view> names;
  // Follows the table's order.
  for (const Method& method : methods) names.push_back(method.name);
  return names;
}

}  // namespace tallisk::bridge
