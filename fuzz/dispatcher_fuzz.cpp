// Any text a page could send, through the listener as the page sends it, to the dispatcher and
// the program's own method bodies: the account methods every page answers and the workspace's.
// What stands in for the rest: a page that records its scripts, a service address the client
// refuses before it sends anything, and a data folder in a temporary folder of its own. The
// working folder is left as it is; a path in a message is taken inside the data folder.
#include "check.hpp"

#include "bridge/dispatcher.hpp"
#include "bridge/listener.hpp"
#include "bridge/page_message.hpp"
#include "bridge/provided_methods.hpp"
#include "model/bridge_records.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/float_text.hpp"
#include "platform/json/read.hpp"
#include "platform/log/log.hpp"
#include "platform/log/records.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "view/account_methods.hpp"
#include "view/workspace/workspace_cells.hpp"
#include "view/workspace/workspace_methods.hpp"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using fuzz::check;
using namespace ui;

// Where the bodies write the settings and the projects. The working folder stays where the run
// was started, so that a corpus named by a relative path is found.
struct Folder {
  std::string path;
  Folder() {
    std::string name = (std::filesystem::temp_directory_path() / "dispatcher_fuzz.XXXXXX").string();
    check(mkdtemp(name.data()) != nullptr, "cannot create the data folder");
    path = name;
    std::filesystem::create_directories(path + "/projects");
    store::APP_DATA.set(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const Folder& folder() {
  static const Folder made;
  return made;
}

AppConfig base_settings() {
  AppConfig settings;
  settings.project_folder = folder().path + "/projects";
  settings.api_key = "KEY-BASE";
  settings.user_email = "base@school.example";
  return settings;
}

ProjectFile base_project() {
  ProjectFile project;
  project.name = "Fuzz";
  project.created_at = "1700000000";
  return project;
}

// Rows for the row tasks to find: one the service knows, one it does not.
std::vector<ProjectEntries> base_rows() {
  ProjectEntries known;
  known.id = "ATT_0123456789abcdef0123456789abcdef";
  known.sid = "SUB_0123456789abcdef0123456789abcdef";
  known.is_uploaded = true;
  ProjectEntries fresh;
  fresh.id = "ATT_fedcba9876543210fedcba9876543210";
  fresh.sid = "SUB_fedcba9876543210fedcba9876543210";
  fresh.is_new = true;
  return {known, fresh};
}

// Which bodies a message reached, so that what the dispatcher prints can be told from what the
// method did.
struct Reached {
  bool account = false;
  bool workspace = false;
};
Reached reached;

template <class... A>
std::function<void(A...)> watched(std::function<void(A...)> body, bool& flag) {
  return [body = std::move(body), &flag](A... args) {
    flag = true;
    body(std::move(args)...);
  };
}

// The root view's bodies. A relative path names a file in the data folder, and so does an
// absolute one, so a message opens nothing outside it unless it climbs out with "..".
bridge::AccountMethods fuzz_account_methods() {
  bridge::AccountMethods real = account_methods();
  bool& ran = reached.account;
  return {
      .save_email = watched(std::move(real.save_email), ran),
      .save_api_key = watched(std::move(real.save_api_key), ran),
      .logout = watched(std::move(real.logout), ran),
      .navigate_main = watched(std::move(real.navigate_main), ran),
      .open_project = watched(
          std::function<void(std::string)>([open = std::move(real.open_project)](std::string path) {
            open(folder().path + "/" + path);
          }),
          ran),
  };
}

bridge::WorkspaceMethods fuzz_workspace_methods(const workspace::MethodCells& cells) {
  bridge::WorkspaceMethods real = workspace::workspace_methods(cells);
  bool& ran = reached.workspace;
  return {
      .save_project = watched(std::move(real.save_project), ran),
      .back_project = watched(std::move(real.back_project), ran),
      .quit_project = watched(std::move(real.quit_project), ran),
      .quit_project_cancel = watched(std::move(real.quit_project_cancel), ran),
      .delete_local = watched(std::move(real.delete_local), ran),
      .save_name = watched(std::move(real.save_name), ran),
      .manual = watched(std::move(real.manual), ran),
  };
}

// What one message printed, cut where the dispatcher began and ended, and where it left things.
struct Shown {
  std::string received;  // the listener's line before the dispatcher
  std::string out;       // the dispatcher's standard output
  std::string err;       // the dispatcher's standard error
  std::string after;     // standard output after the dispatcher: the listener's line, tasks
  std::string after_err;
  std::vector<log::Record> records;
  std::vector<std::string> history;
  std::optional<SigApiKeyValue> key_cell;
  Reached reached;

  std::string all() const {
    std::string text = received + out + err + after + after_err;
    for (const log::Record& record : records) text += record.target + record.text;
    return text;
  }
};

log::LogCapture* capture = nullptr;
std::size_t out_before = 0, err_before = 0, out_after = 0, err_after = 0;
bool dispatched = false;

void watched_dispatch(const bridge::PageMessage& message, const Owner& page) {
  out_before = capture->out().size();
  err_before = capture->err().size();
  bridge::dispatch_message(message, page);
  out_after = capture->out().size();
  err_after = capture->err().size();
  dispatched = true;
}

// The parts the root view would provide. Provide the page afresh for every message.
ui::testing::Provided& parts() {
  static ui::testing::Provided provided;
  static const bool once = [] {
    provided.provide(service::Addresses("nowhere://service", "nowhere://service/api"));
    provided.provide<bridge::IpcHandler>(watched_dispatch);
    return true;
  }();
  (void)once;
  return provided;
}

std::optional<Signal<SigApiKeyValue>> key_cell;

// The page's listener as a prompt button starts it; which prompt it runs does not matter here.
Element Listening(std::string_view page) {
  return div(button("listen").id("listen").on_click(
                 [] { spawn(bridge::prompt_listener(" askLogout(); ")); }))
      .attr("data-page", std::string(page));
}

Element Workspace() {
  const auto ref_saved = provide_context(use_signal(SigRefSaved{}));
  const auto class_picked = provide_context(use_signal(SigClassPicked{true}));
  const auto entries = provide_context(workspace::EntriesCell(use_signal(base_rows())));
  provide_context(use_signal(SigTimer{}));
  provide_context(use_signal(SigElapsed{}));
  const auto project_file = provide_context(use_signal(workspace::ProjectFilePath{}));
  provide_context(workspace::WorkspacePage{Owner::current()});
  provide_context(
      fuzz_workspace_methods({.ref_saved = ref_saved,
                              .class_picked = class_picked,
                              .entries = entries,
                              .quit = {.page = Owner::current(), .ref_saved = ref_saved},
                              .project_file = project_file}));
  return Listening("TabNew");
}

Element OtherPage() { return Listening("other"); }

Route start_route = Route::TabNew;

Element Root() {
  key_cell = provide_context(use_signal(SigApiKeyValue{"KEY-BASE"}));
  provide_context(use_signal(SigFileOpen{}));
  provide_context(fuzz_account_methods());
  return router(
      [](Route route) {
        return route == Route::TabNew ? component(Workspace) : component(OtherPage);
      },
      start_route);
}

// Sends the text as the page's one message on a listener of the route's page, then ends the run.
Shown listen(std::string_view text, Route route) {
  store::APP_CONFIG.replace(base_settings());
  store::APP_PROJECT.replace(base_project());
  start_route = route;
  reached = {};
  dispatched = false;
  window::testing::FakeScriptHost host;
  parts().provide<window::ScriptHost*>(&host);
  log::RecordCapture records;
  log::LogCapture log;
  capture = &log;
  Shown shown;
  {
    ui::testing::TestPage page(parts().around(Root));
    page.click("#listen");
    check(host.runs.size() == 1, "the listener started no run");
    window::testing::FakeScriptHost::Run& run = *host.runs[0];
    run.send(nlohmann::json(std::string(text)));
    run.end();
    page.flush();
    check(async::testing::run_until([&] { return run.released; }, std::chrono::seconds(5)),
          "the listener did not end with its run");
    page.flush();
    shown.history = page.history();
    if (key_cell) shown.key_cell = key_cell->peek();
  }
  key_cell.reset();
  capture = nullptr;
  check(dispatched, "the listener did not hand the text on");
  const std::string out = log.out();
  const std::string err = log.err();
  shown.received = out.substr(0, out_before);
  shown.out = out.substr(out_before, out_after - out_before);
  shown.after = out.substr(out_after);
  check(err_before == 0, "the listener wrote to standard error");
  shown.err = err.substr(0, err_after);
  shown.after_err = err.substr(err_after);
  shown.records = records.records();
  shown.reached = reached;
  return shown;
}

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool unchanged() {
  return store::APP_CONFIG.copy() == base_settings() && store::APP_PROJECT.copy() == base_project();
}

bool is_method(std::string_view name) {
  const std::vector<std::string_view> names = bridge::method_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A message that climbs out of the data folder is not ours to open.
bool opens_outside(const Incoming& incoming) {
  if (incoming.method_name != "do_open_project") return false;
  auto path = json::from_value<PathPayload>(incoming.payload);
  return path && path->path.find("..") != std::string::npos;
}

// The tokens of the text: each JSON string, quotes included (one that never ends takes the rest),
// and each run of other bytes between white space and punctuation, with what it reads as: a
// string's text (its inside as written when it does not read), a number, or the run's bytes as a
// text. Exact for any text the reader accepts: outside strings, JSON has no quote.
struct Token {
  std::size_t begin;
  std::size_t end;
  std::string inside;  // as written, less the quotes
  nlohmann::json value;
};

bool separates(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '[' ||
         c == ']' || c == ':' || c == ',' || c == '"';
}

Token read_token(std::string_view text, std::size_t begin, std::size_t end, bool string) {
  const std::string_view written = text.substr(begin, end - begin);
  std::string inside(
      string ? written.substr(
                   1, written.size() - (written.ends_with('"') && written.size() > 1 ? 2 : 1))
             : written);
  auto value = json::parse_value(written);
  if (!value || !(value->is_string() || value->is_number())) value = nlohmann::json(inside);
  return {begin, end, std::move(inside), std::move(*value)};
}

std::vector<Token> tokens(std::string_view text) {
  std::vector<Token> found;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
      found.push_back(read_token(text, i, end, true));
      i = end;
    } else if (separates(text[i])) {
      ++i;
    } else {
      std::size_t end = i;
      while (end < text.size() && !separates(text[end])) ++end;
      found.push_back(read_token(text, i, end, false));
      i = end;
    }
  }
  return found;
}

std::string value_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Every way the log could spell the token: as written, as read, in its debug form, escaped, and
// for a number as JSON and the float form write it.
std::vector<std::string> spellings(const Token& token) {
  std::vector<std::string> all{token.inside};
  if (token.value.is_string()) {
    const std::string& text = token.value.get_ref<const std::string&>();
    const std::string debug = json::debug_text(text);
    all.insert(all.end(), {text, text::escape_controls(text), debug.substr(1, debug.size() - 2)});
  } else {
    all.insert(all.end(), {token.value.dump(), json::float_json_text(token.value.get<double>())});
  }
  return all;
}

// What the program prints of its own around any save_api_key message whatever its key, and
// around any text it cannot read: the lines of a few plain ones, and the texts the reader's
// failures are made of. A key that is part of these is no sign of a leak when it shows.
const std::string& usual_lines();

// All that one message printed, less the positions and counts of the failure lines, which any
// number may match.
std::string printed_text(const Shown& shown) {
  static const std::regex positions(" at line [0-9]+ column [0-9]+|invalid length [0-9]+");
  return std::regex_replace(shown.all(), positions, "");
}

// A spelling made of nothing but what a masked line is made of: asterisks, quotes, punctuation,
// white space and escapes of it. Where the reader and the masker pair the quotes of an unreadable
// text otherwise than the oracle does, such a spelling shows without anything having leaked.
bool carries_nothing(const std::string& spelling) {
  static const std::regex masked_only(R"(([*"{}\[\]:, \t\r\n]|\\u\{[0-9a-f]+\})*)");
  return std::regex_match(spelling, masked_only);
}

// The token may show in the log as it was read or as it was written. It counts as printed only
// where nothing else explains it: not when the text holds the same elsewhere (another token, a
// name, a part of a longer string), nor when the usual lines hold it.
void check_unprinted(std::string_view text, const std::vector<Token>& all, std::size_t at,
                     const std::string& printed) {
  const Token& token = all[at];
  std::string rest(text);
  rest.replace(token.begin, token.end - token.begin, "\"\"");
  const std::string rest_shown = text::escape_controls(rest);
  const std::vector<std::string> forms = spellings(token);
  const std::string& usual = usual_lines();
  for (const std::string& spelling : forms) {
    const auto holds = [&spelling](const std::string& other) {
      return other.find(spelling) != std::string::npos;
    };
    if (carries_nothing(spelling) || holds(rest) || holds(rest_shown) || holds(usual)) return;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i != at && (holds(all[i].inside) || holds(value_text(all[i].value)))) return;
    }
  }
  for (const std::string& spelling : forms) {
    if (printed.find(spelling) != std::string::npos) {
      std::fprintf(stderr, "%s printed in:\n%s\n", spelling.c_str(), printed.c_str());
      check(false, "the key of a save_api_key message, or a word of an unreadable text, printed");
    }
  }
}

// The key of the key's message, in whatever form the payload holds it: the payload itself, its
// api_key member or its first element, when that is a text or a number. It must show nowhere
// when the text holds it once.
void check_key_unprinted(std::string_view text, const nlohmann::json& payload, const Shown& shown) {
  nlohmann::json key = payload;
  if (payload.is_object()) key = payload.contains("api_key") ? payload["api_key"] : nullptr;
  if (payload.is_array()) key = payload.empty() ? nullptr : payload[0];
  if (!key.is_string() && !key.is_number()) return;
  const std::vector<Token> all = tokens(text);
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].value != key) continue;
    if (at) return;
    at = i;
  }
  if (at) check_unprinted(text, all, *at, printed_text(shown));
}

// A text the reader refuses may be the key's message in any form: none of its texts, numbers or
// other words shows, but true, false and null.
void check_words_unprinted(std::string_view text, const Shown& shown) {
  const std::vector<Token> all = tokens(text);
  const std::string printed = printed_text(shown);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& word = all[i].inside;
    if (word.empty() || word == "true" || word == "false" || word == "null") continue;
    check_unprinted(text, all, i, printed);
  }
}

void check_message(std::string_view text) {
  // As the dispatcher reads it.
  const auto incoming = bridge::read_page_message(std::string(text)).incoming;
  const Shown shown = listen(text, Route::TabNew);
  check(shown.received.starts_with("Received: ") && shown.received.ends_with("\n"),
        "the listener's line does not lead");
  check(shown.after.starts_with("After Received\n"), "the listener's last line does not follow");
  if (!incoming) {
    check_words_unprinted(text, shown);
    check(shown.out.empty(), "an unreadable message printed to standard output");
    check(shown.err == "Valid Syscall: " + incoming.error().display() + "\n",
          "unreadable message: not one line");
    check(!shown.reached.account && !shown.reached.workspace,
          "an unreadable message reached a method");
    check(unchanged(), "an unreadable message changed the state");
    check(shown.history.size() == 1, "an unreadable message navigated");
    return;
  }
  check(shown.out.starts_with("Incoming "), "the Incoming text does not lead the output");
  if (incoming->payload.is_object() && incoming->payload.contains("api_key")) {
    const std::size_t end = shown.out.find('\n');
    check(shown.out.substr(0, end).find("\"api_key\": ***") != std::string::npos,
          "an api_key member shown unmasked");
  }
  if (!is_method(incoming->method_name)) {
    check(shown.out.ends_with(
              "Unknown IPC method: " + text::escape_controls(incoming->method_name) + "\n"),
          "unknown method: wrong line");
    check(shown.err.empty() && shown.after_err.empty(), "unknown method wrote to standard error");
    check(!shown.reached.account && !shown.reached.workspace, "an unknown method reached a method");
    check(unchanged(), "an unknown method changed the state");
    check(shown.history.size() == 1, "an unknown method navigated");
    return;
  }
  if (!shown.err.empty() && !shown.reached.account && !shown.reached.workspace) {
    check(lines(shown.err) == 1, "a refused payload: not one error line");
    check(unchanged(), "a refused payload changed the state");
  }
  // Opening reports each stage of a failed read on its own line; every other method, with the
  // task it starts, writes at most one line to standard error.
  if (incoming->method_name != "do_open_project")
    check(lines(shown.err + shown.after_err) <= 1, "more than one error line");
  check(shown.history.size() <= 2, "a method navigated more than once");

  if (incoming->method_name == "save_api_key" && shown.reached.account) {
    const std::string key = json::from_value<APIKeyPayload>(incoming->payload)->api_key;
    check(store::APP_CONFIG.copy()->api_key == key, "the settings' key is not the one accepted");
    const auto saved = store::load_config(folder().path, store::Notices{});
    check(saved && saved->api_key == key, "the settings file's key is not the one accepted");
    check(shown.key_cell && shown.key_cell->value == key, "the page's key is not the one accepted");
  }
  // Accepted or refused, as a text, a number, a member or an element: not to be shown.
  if (incoming->method_name == "save_api_key") check_key_unprinted(text, incoming->payload, shown);

  if (shown.reached.workspace) {
    const Shown elsewhere = listen(text, Route::AppMenu);
    check(!elsewhere.reached.workspace && !elsewhere.reached.account,
          "a workspace method off the workspace ran");
    check(lines(elsewhere.err) == 1 && elsewhere.after_err.empty(),
          "a workspace method off the workspace: not one error line");
    check(unchanged(), "a workspace method off the workspace changed the state");
    check(elsewhere.history.size() == 1, "a workspace method off the workspace navigated");
  }
}

const std::string& usual_lines() {
  static const std::string lines = [] {
    std::string all;
    for (std::string_view text :
         {R"({"method_name":"save_api_key","payload":{"api_key":"KEY-USUAL"}})",
          R"({"method_name":"save_api_key","payload":["KEY-USUAL"],"x":1})",
          R"(["save_api_key",{"api_key":"KEY-USUAL"}])",
          R"({"method_name":"save_api_key","payload":[1.5,2]})", R"("KEY-USUAL")"}) {
      all += listen(text, Route::TabNew).all();
    }
    for (std::string_view failure :
         {"EOF while parsing a list",
          "EOF while parsing an object",
          "EOF while parsing a string",
          "EOF while parsing a value",
          "expected `:`",
          "expected `,` or `]`",
          "expected `,` or `}`",
          "expected ident",
          "expected value",
          "expected `\"`",
          "invalid escape",
          "invalid number",
          "number out of range",
          "invalid unicode code point",
          "control character (\\u0000-\\u001F) found while parsing a string",
          "key must be a string",
          "lone leading surrogate in hex escape",
          "trailing comma",
          "trailing characters",
          "unexpected end of hex escape",
          "recursion limit exceeded",
          "invalid type: ",
          "invalid value: ",
          ", expected ",
          "missing field `method_name`",
          "missing field `payload`",
          "duplicate field `method_name`",
          "duplicate field `payload`",
          "struct Incoming with 2 elements",
          "a string",
          "boolean `true`",
          "boolean `false`",
          "integer `***`",
          "floating point `***`",
          "sequence",
          "map"}) {
      (all += failure) += '\n';
      // And as the one line of a message that does not read, between the listener's lines.
      ((all += "Valid Syscall: ") += failure) += "\nAfter Received\n";
    }
    return all;
  }();
  return lines;
}

}  // namespace
}  // namespace tallisk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallisk;
  // Made before any message, from messages of its own.
  (void)usual_lines();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto incoming = bridge::read_page_message(std::string(text)).incoming;
      incoming && opens_outside(*incoming))
    return -1;
  check_message(text);
  return 0;
}
