/*
 * Tests the dispatcher through a page tree shaped like the root view's. Root provides
 * AccountMethods unless with_account_methods is off, routes TabNew to Workspace, which provides
 * WorkspaceMethods, and routes everything else to OtherPage, which provides no workspace bodies.
 * Every body appends a line to calls. Each page has buttons that hand message to
 * handle_ipc_message from a click or from a task, plus one that starts a prompt_listener. The
 * fixture's send and listen drive these and clear the log first, so the cases compare exactly what
 * the dispatcher and the listener wrote: the Incoming line, the method's own lines, error lines,
 * and the key masked as *** in each of them.
 */
#include "bridge/dispatcher.hpp"

#include "bridge/listener.hpp"
#include "bridge/provided_methods.hpp"
#include "model/route.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/text/testing/control_texts.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::bridge {
namespace {

using namespace ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the pages' methods were asked to do, in order.
std::vector<std::string> calls;
// The text the next click hands on; send sets it before clicking.
std::string message;

// Every page has a button that hands `message` to the dispatcher from its click handler, and one
// that does so from a task of the page, as the listener does.
Element send_buttons() {
  return div(
      button("send").id("send").on_click([] { handle_ipc_message(message, Owner::current()); }),
      button("send later").id("send_task").on_click([] {
        // The same call from a task spawned by the page, the way the listener runs its handler.
        spawn([]() -> asio::awaitable<void> {
          handle_ipc_message(message, Owner::current());
          co_return;
        });
      }),
      button("listen").id("listen").on_click([] { spawn(prompt_listener(" askProjectNew(); ")); }));
}

Owner workspace_page;

// The workspace page: it alone answers the workspace's methods.
Element Workspace() {
  // Each body records its name and its arguments, so a case can check both which body ran and what
  // it received.
  provide_context(WorkspaceMethods{
      .save_project = [] { calls.push_back("save_project"); },
      .back_project = [] { calls.push_back("back_project"); },
      .quit_project = [] { calls.push_back("quit_project"); },
      .quit_project_cancel = [] { calls.push_back("quit_project_cancel"); },
      .delete_local = [](std::string sid) { calls.push_back("delete_local " + sid); },
      .save_name = [](std::string sid,
                      std::string name) { calls.push_back("save_name " + sid + " " + name); },
      .manual = [](std::string sid) { calls.push_back("manual " + sid); },
  });
  // Kept so a test can hand a message to this page from outside any component.
  workspace_page = Owner::current();
  return div(send_buttons()).attr("data-page", "TabNew");
}

Element OtherPage() { return div(send_buttons()).attr("data-page", "other"); }

// Read by Root when the page is first built; SetUp resets both for each test.
Route start_route = Route::TabNew;
bool with_account_methods = true;

// As the root view: every page answers the account methods.
Element Root() {
  if (with_account_methods) {
    // The account bodies, each recording its name and arguments the same way.
    provide_context(AccountMethods{
        .save_email = [](std::string email) { calls.push_back("save_email " + email); },
        .save_api_key = [](std::string key) { calls.push_back("save_api_key " + key); },
        .logout = [] { calls.push_back("logout"); },
        .navigate_main = [] { calls.push_back("navigate_main"); },
        .open_project = [](std::string path) { calls.push_back("open_project " + path); },
    });
  }
  return router(
      [](Route route) {
        // Only TabNew gets the workspace. Every other route shows OtherPage, which has the account
        // bodies but not the workspace ones.
        return route == Route::TabNew ? component(Workspace) : component(OtherPage);
      },
      start_route);
}

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Addresses every page of the tree finds. They are provided before page() builds the tree.
    fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
    start_route = Route::TabNew;
    with_account_methods = true;
    calls.clear();
  }

  // Sends the text from a page of the route (the workspace by default); the log holds only
  // what the dispatcher wrote.
  void send(std::string text, Route route = Route::TabNew, const char* button = "#send") {
    // The route counts only on a test's first send, because page() builds the page once and keeps
    // it.
    start_route = route;
    ui::testing::TestPage& shown = page();
    message = std::move(text);
    // Cleared after the page exists, so output from rendering is not compared.
    log.clear();
    shown.click(button);
    // Flushed after the click, so work spawned by the task button has finished before the log and
    // calls are read.
    shown.flush();
  }

  ui::testing::TestPage& page() {
    // Built lazily around Root, with the values Provided supplies, at whatever route start_route
    // holds at that moment.
    if (!page_) page_.emplace(fakes.around(Root));
    return *page_;
  }

  // Starts a listener on the page, as a prompt button does, with the dispatcher as its handler;
  // the log holds only what comes after. Null when no run started.
  window::testing::FakeScriptHost::Run* listen() {
    // The host receives the listener's run, and the dispatcher is the IpcHandler the listener
    // hands messages to.
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide<IpcHandler>(dispatch_message);
    page().click("#listen");
    // The run reaches the host from a task. If it never arrives, the caller gets null and its
    // ASSERT_NE stops the test.
    if (!async::testing::run_until([&] { return host.runs.size() == 1; })) return nullptr;
    log.clear();
    return host.runs[0].get();
  }

  ui::testing::Provided fakes;
  window::testing::FakeScriptHost host;
  log::LogCapture log;
  std::optional<ui::testing::TestPage> page_;
};

// What the dispatcher prints for a message: "Incoming {:?}" and then the method's own lines; the
// body it hands the payload to is the page's.
struct MethodCase {
  // The case's name in the test output.
  const char* name;
  // The raw message.
  std::string text;
  // The exact standard output expected for it.
  std::string out;
  // The body records expected, in order.
  std::vector<std::string> calls;
};

class MethodTable : public Dispatcher, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTable, PrintsItsLinesAndHandsThePayloadToThePage) {
  const MethodCase& c = GetParam();
  send(c.text);
  // Exact output: the Incoming line without a newline, then the method's own lines. For
  // do_save_project that is the Incoming text, then "do_save_project called" and a newline.
  EXPECT_EQ(log.out(), c.out);
  EXPECT_EQ(log.err(), "");
  EXPECT_EQ(calls, c.calls);
}

// One case for each table row. In the save_api_key case, the Incoming line shows the key as ***
// while the body still receives it whole. The do_delete_local case gives its payload as an array.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, MethodTable,
    ::testing::Values(
        MethodCase{"save_email",
                   R"({"method_name":"save_email","payload":{"email":"t@school.example"}})",
                   "Incoming Incoming { method_name: \"save_email\", payload: Object {\"email\": "
                   "String(\"t@school.example\")} }",
                   {"save_email t@school.example"}},
        MethodCase{"save_api_key",
                   R"({"method_name":"save_api_key","payload":{"api_key":"KEY-NEW-77"}})",
                   "Incoming Incoming { method_name: \"save_api_key\", payload: Object "
                   "{\"api_key\": ***} }",
                   {"save_api_key KEY-NEW-77"}},
        MethodCase{"do_logout",
                   R"({"method_name":"do_logout","payload":{}})",
                   "Incoming Incoming { method_name: \"do_logout\", payload: Object {} }",
                   {"logout"}},
        MethodCase{"navigate_main",
                   R"({"method_name":"navigate_main","payload":{}})",
                   "Incoming Incoming { method_name: \"navigate_main\", payload: Object {} }",
                   {"navigate_main"}},
        MethodCase{
            "do_open_project",
            R"({"method_name":"do_open_project","payload":{"path":"/p/a.bvp"}})",
            "Incoming Incoming { method_name: \"do_open_project\", payload: Object {\"path\": "
            "String(\"/p/a.bvp\")} }",
            {"open_project /p/a.bvp"}},
        MethodCase{"do_save_project_ok",
                   R"({"method_name":"do_save_project_ok","payload":{}})",
                   "Incoming Incoming { method_name: \"do_save_project_ok\", payload: Object {} }"
                   "SAVE PROJECT > OK\n",
                   {}},
        MethodCase{"do_save_project",
                   R"({"method_name":"do_save_project","payload":{}})",
                   "Incoming Incoming { method_name: \"do_save_project\", payload: Object {} }"
                   "do_save_project called\n",
                   {"save_project"}},
        MethodCase{"do_back_project",
                   R"({"method_name":"do_back_project","payload":{}})",
                   "Incoming Incoming { method_name: \"do_back_project\", payload: Object {} }"
                   "do_back_project called\n",
                   {"back_project"}},
        MethodCase{"do_quit_project",
                   R"({"method_name":"do_quit_project","payload":{}})",
                   "Incoming Incoming { method_name: \"do_quit_project\", payload: Object {} }"
                   "do_quit_project called\n",
                   {"quit_project"}},
        MethodCase{"do_quit_project_cancel",
                   R"({"method_name":"do_quit_project_cancel","payload":{}})",
                   "Incoming Incoming { method_name: \"do_quit_project_cancel\", payload: Object "
                   "{} }",
                   {"quit_project_cancel"}},
        MethodCase{"do_delete_local",
                   R"({"method_name":"do_delete_local","payload":["SUB_D"]})",
                   "Incoming Incoming { method_name: \"do_delete_local\", payload: Array "
                   "[String(\"SUB_D\")] }",
                   {"delete_local SUB_D"}},
        MethodCase{"do_save_name",
                   R"({"method_name":"do_save_name","payload":{"name":"Ann Lee","sid":"SUB_S"}})",
                   "Incoming Incoming { method_name: \"do_save_name\", payload: Object {\"name\": "
                   "String(\"Ann "
                   "Lee\"), \"sid\": String(\"SUB_S\")} }",
                   {"save_name SUB_S Ann Lee"}},
        MethodCase{"do_manual",
                   R"({"method_name":"do_manual","payload":{"sid":"SUB_M"}})",
                   "Incoming Incoming { method_name: \"do_manual\", payload: Object {\"sid\": "
                   "String(\"SUB_M\")} }",
                   {"manual SUB_M"}}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

struct PayloadCase {
  const char* name;
  std::string text;
  std::string err;
};

class PayloadFailure : public Dispatcher, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadFailure, WritesItsTextAndDoesNothing) {
  const PayloadCase& c = GetParam();
  send(c.text);
  // Exactly one error line: the method's failure text followed by the reader's message.
  EXPECT_EQ(log.err(), c.err + "\n");
  // Only the partial "Incoming" line: the method did none of its steps.
  EXPECT_THAT(log.out(), ::testing::StartsWith("Incoming Incoming { method_name: "));
  // Standard output has no newline at all: the partial Incoming line is all there is, because no
  // method line followed it.
  EXPECT_EQ(log.out().find('\n'), std::string::npos);
  EXPECT_THAT(calls, IsEmpty());
  // The page never left /tab_new, so no handler navigated.
  EXPECT_EQ(page().history(), (std::vector<std::string>{"/tab_new"}));
}

// Each case breaks one payload rule: a wrong type, a missing field, or an array too short or too
// long. The key's integer shows as ***, while the path's 1 does not, because only the key's
// message is read masked.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, PayloadFailure,
    ::testing::Values(
        PayloadCase{"email_as_text", R"({"method_name":"save_email","payload":"t@school.example"})",
                    "Valid Email Payload: invalid type: string \"t@school.example\", expected "
                    "struct EmailPayload"},
        PayloadCase{"email_missing",
                    R"({"method_name":"save_email","payload":{"mail":"t@school.example"}})",
                    "Valid Email Payload: missing field `email`"},
        PayloadCase{
            "key_as_number", R"({"method_name":"save_api_key","payload":5})",
            "Valid API Key Payload: invalid type: integer `***`, expected struct APIKeyPayload"},
        PayloadCase{"key_null", R"({"method_name":"save_api_key","payload":{"api_key":null}})",
                    "Valid API Key Payload: invalid type: null, expected a string"},
        PayloadCase{"path_number", R"({"method_name":"do_open_project","payload":{"path":1}})",
                    "Valid path Payload: invalid type: integer `1`, expected a string"},
        PayloadCase{
            "delete_empty_array", R"({"method_name":"do_delete_local","payload":[]})",
            "Valid delete Payload: invalid length 0, expected struct DeletePayload with 1 element"},
        PayloadCase{"save_without_name",
                    R"({"method_name":"do_save_name","payload":{"sid":"SUB_1"}})",
                    "Valid save Payload: missing field `name`"},
        PayloadCase{"save_three_values",
                    R"({"method_name":"do_save_name","payload":["SUB_1","Ann","x"]})",
                    "Valid save Payload: invalid length 3, expected fewer elements in array"},
        PayloadCase{"manual_null", R"({"method_name":"do_manual","payload":null})",
                    "Valid save Payload: invalid type: null, expected struct ManualPayload"}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

// The key shows as "***" in every line, whichever form of the payload the reader takes.
struct KeyFormCase {
  const char* name;
  // Prints only the case name, so gtest's listing of a case does not carry the raw key text.
  friend void PrintTo(const KeyFormCase& c, std::ostream* out) { *out << c.name; }
  std::string text;
  std::string received;  // the message as "Received: " shows it
  std::string payload;   // the payload as "Incoming" shows it; empty: the message is not read
  std::string err;       // empty: the key was handed on
};

class KeyForms : public Dispatcher, public ::testing::WithParamInterface<KeyFormCase> {};

TEST_P(KeyForms, ShowTheKeyInNoLine) {
  const KeyFormCase& c = GetParam();
  // Goes through a listener, so the listener's "Received: " line is checked for masking as well.
  window::testing::FakeScriptHost::Run* run = listen();
  ASSERT_NE(run, nullptr);
  run->send(c.text);
  // "After Received" is the listener's last line for a message, so the wait ends once dispatching
  // is over.
  ASSERT_TRUE(async::testing::run_until([&] { return log.out().ends_with("After Received\n"); }));

  // Expected output: the listener's Received line, then the partial Incoming line if the message
  // read, then After Received.
  const std::string incoming =
      c.payload.empty()
          ? ""
          : "Incoming Incoming { method_name: \"save_api_key\", payload: " + c.payload + " }";
  EXPECT_EQ(log.out(), "Received: " + c.received + "\n" + incoming + "After Received\n");
  EXPECT_EQ(log.err(), c.err);
  // Neither the key text nor the number form may appear anywhere in either stream.
  for (const char* key : {"KEY-SECRET-9", "98765432123"}) {
    EXPECT_EQ(log.out().find(key), std::string::npos) << key;
    EXPECT_EQ(log.err().find(key), std::string::npos) << key;
  }
  // Only the cases with no error hand the key on, and always as text.
  EXPECT_EQ(calls, c.err.empty() ? std::vector<std::string>{"save_api_key KEY-SECRET-9"}
                                 : std::vector<std::string>{});
}

// The groups: payload forms, members the reader skips, the key copied where no reader looks, names
// written with escapes, the key as a number, the whole message sent as a text, and text that is
// not JSON at all. In the skipped-member cases the Received line masks the skipped names and
// values too, while the Incoming line shows only the payload.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, KeyForms,
    ::testing::Values(
        KeyFormCase{"object",
                    R"({"method_name":"save_api_key","payload":{"api_key":"KEY-SECRET-9"}})",
                    R"({"method_name":"save_api_key","payload":{"api_key":"***"}})",
                    "Object {\"api_key\": ***}", ""},
        KeyFormCase{"array", R"({"method_name":"save_api_key","payload":["KEY-SECRET-9"]})",
                    R"({"method_name":"save_api_key","payload":["***"]})",
                    "Array [String(\"***\")]", ""},
        KeyFormCase{"array_in_an_array_message", R"(["save_api_key",["KEY-SECRET-9"]])",
                    R"(["save_api_key",["***"]])", "Array [String(\"***\")]", ""},
        KeyFormCase{
            "text", R"({"method_name":"save_api_key","payload":"KEY-SECRET-9"})",
            R"({"method_name":"save_api_key","payload":"***"})", "String(\"***\")",
            "Valid API Key Payload: invalid type: string \"***\", expected struct APIKeyPayload\n"},
        KeyFormCase{
            "text_in_an_array_message", R"(["save_api_key","KEY-SECRET-9"])",
            R"(["save_api_key","***"])", "String(\"***\")",
            "Valid API Key Payload: invalid type: string \"***\", expected struct APIKeyPayload\n"},
        KeyFormCase{"array_too_long",
                    R"({"method_name":"save_api_key","payload":["KEY-SECRET-9","KEY-SECRET-9"]})",
                    R"({"method_name":"save_api_key","payload":["***","***"]})",
                    "Array [String(\"***\"), String(\"***\")]",
                    "Valid API Key Payload: invalid length 2, expected fewer elements in array\n"},
        KeyFormCase{"array_nested",
                    R"({"method_name":"save_api_key","payload":[["KEY-SECRET-9"]]})",
                    R"({"method_name":"save_api_key","payload":[["***"]]})",
                    "Array [Array [String(\"***\")]]",
                    "Valid API Key Payload: invalid type: sequence, expected a string\n"},
        // Skipped members that the reader takes unchecked.
        KeyFormCase{"lone_surrogate_skipped",
                    R"({"method_name":"save_api_key","payload":["KEY-SECRET-9"],"x":"\ud800"})",
                    R"({"method_name":"save_api_key","payload":["***"],"***":"***"})",
                    "Array [String(\"***\")]", ""},
        KeyFormCase{"number_out_of_range_skipped",
                    R"({"method_name":"save_api_key","payload":["KEY-SECRET-9"],"x":1e400})",
                    R"({"method_name":"save_api_key","payload":["***"],"***":***})",
                    "Array [String(\"***\")]", ""},
        KeyFormCase{
            "invalid_utf8_skipped",
            "{\"method_name\":\"save_api_key\",\"payload\":[\"KEY-SECRET-9\"],\"x\":\"a\xff\"}",
            R"({"method_name":"save_api_key","payload":["***"],"***":"***"})",
            "Array [String(\"***\")]", ""},
        KeyFormCase{
            "lone_surrogate_in_a_skipped_object",
            R"({"method_name":"save_api_key","x":{"\udc00":1},"payload":{"api_key":"KEY-SECRET-9"}})",
            R"({"method_name":"save_api_key","***":{"***":***},"payload":{"api_key":"***"}})",
            "Object {\"api_key\": ***}", ""},
        KeyFormCase{
            "text_with_a_lone_surrogate_skipped",
            R"({"method_name":"save_api_key","payload":"KEY-SECRET-9","x":"\ud800"})",
            R"({"method_name":"save_api_key","payload":"***","***":"***"})", "String(\"***\")",
            "Valid API Key Payload: invalid type: string \"***\", expected struct APIKeyPayload\n"},
        // The key copied where no reader looks for it.
        KeyFormCase{
            "key_as_member_names",
            R"({"method_name":"save_api_key","payload":{"api_key":"KEY-SECRET-9","KEY-SECRET-9":"KEY-SECRET-9"},"KEY-SECRET-9":["KEY-SECRET-9"]})",
            R"({"method_name":"save_api_key","payload":{"api_key":"***","***":"***"},"***":["***"]})",
            "Object {\"***\": String(\"***\"), \"api_key\": ***}", ""},
        // Names written with escapes read as the names themselves.
        KeyFormCase{"method_name_escaped",
                    R"({"method_name":"save\u005fapi_key","payload":{"api_key":"KEY-SECRET-9"}})",
                    R"({"method_name":"save\u005fapi_key","payload":{"api_key":"***"}})",
                    "Object {\"api_key\": ***}", ""},
        KeyFormCase{
            "method_name_escaped_array",
            R"({"method_name":"\u0073ave_api\u005Fkey","payload":["KEY-SECRET-9"],"x":"\ud800"})",
            R"({"method_name":"\u0073ave_api\u005Fkey","payload":["***"],"***":"***"})",
            "Array [String(\"***\")]", ""},
        KeyFormCase{
            "member_names_escaped",
            R"({"method\u005fname":"save\u005fapi_key","p\u0061yload":{"api\u005fkey":"KEY-SECRET-9"}})",
            R"({"method\u005fname":"save\u005fapi_key","p\u0061yload":{"api\u005fkey":"***"}})",
            "Object {\"api_key\": ***}", ""},
        KeyFormCase{"method_name_escaped_in_an_array_message",
                    R"(["save\u005fapi_key",["KEY-SECRET-9"]])", R"(["save\u005fapi_key",["***"]])",
                    "Array [String(\"***\")]", ""},
        // The key as a number, as the service may send it: masked as a text is.
        KeyFormCase{"number", R"({"method_name":"save_api_key","payload":{"api_key":98765432123}})",
                    R"({"method_name":"save_api_key","payload":{"api_key":***}})",
                    "Object {\"api_key\": ***}",
                    "Valid API Key Payload: invalid type: integer `***`, expected a string\n"},
        KeyFormCase{"number_in_an_array", R"(["save_api_key",[98765432123]])",
                    R"(["save_api_key",[***]])", "Array [Number(***)]",
                    "Valid API Key Payload: invalid type: integer `***`, expected a string\n"},
        KeyFormCase{"number_as_the_payload",
                    R"({"method_name":"save_api_key","payload":98765432123})",
                    R"({"method_name":"save_api_key","payload":***})", "Number(***)",
                    "Valid API Key Payload: invalid type: integer `***`, expected struct "
                    "APIKeyPayload\n"},
        KeyFormCase{
            "number_with_an_exponent",
            R"({"method_name":"save_api_key","payload":{"api_key":9.8765432123e10}})",
            R"({"method_name":"save_api_key","payload":{"api_key":***}})",
            "Object {\"api_key\": ***}",
            "Valid API Key Payload: invalid type: floating point `***`, expected a string\n"},
        KeyFormCase{
            "number_skipped",
            R"({"method_name":"save_api_key","payload":["KEY-SECRET-9",98765432123],"x":98765432123})",
            R"({"method_name":"save_api_key","payload":["***",***],"***":***})",
            "Array [String(\"***\"), Number(***)]",
            "Valid API Key Payload: invalid length 2, expected fewer elements in array\n"},
        // The message as a text: the reader refuses it, and its failure shows no text.
        KeyFormCase{
            "message_as_a_text",
            R"("{\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"KEY-SECRET-9\"}}")",
            R"("***")", "",
            "Valid Syscall: invalid type: string \"***\", expected struct Incoming at line 1 "
            "column "
            "79\n"},
        KeyFormCase{
            "array_message_as_a_text", R"("[\"save_api_key\",[\"KEY-SECRET-9\"]]")", R"("***")", "",
            "Valid Syscall: invalid type: string \"***\", expected struct Incoming at line 1 "
            "column 39\n"},
        KeyFormCase{
            "bare_key", R"("KEY-SECRET-9")", R"("***")", "",
            "Valid Syscall: invalid type: string \"***\", expected struct Incoming at line 1 "
            "column 14\n"},
        KeyFormCase{
            "bare_number", "98765432123", "***", "",
            "Valid Syscall: invalid type: integer `***`, expected struct Incoming at line 1 "
            "column 11\n"},
        // Not read at all: every word shows as ***.
        KeyFormCase{"key_unquoted",
                    R"({"method_name":"save_api_key","payload":{"api_key":KEY-SECRET-9}})",
                    R"({"***":"***","***":{"***":***}})", "",
                    "Valid Syscall: expected value at line 1 column 52\n"},
        KeyFormCase{"number_in_a_message_cut_short",
                    R"({"method_name":"save_api_key","payload":{"api_key":98765432123})",
                    R"({"***":"***","***":{"***":***})", "",
                    "Valid Syscall: EOF while parsing an object at line 1 column 63\n"}),
    [](const ::testing::TestParamInfo<KeyFormCase>& info) { return std::string(info.param.name); });

// A message past the depth limit anywhere gets the dispatcher's failure line and nothing else
// runs; within it, the key shows in no line. The levels count those open at the deepest point,
// the message's own object or array as the first.
struct DepthCase {
  // The case name in the test output.
  const char* name;
  // Prints only the name, as KeyFormCase's PrintTo does.
  friend void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }
  std::string before;  // the message up to the nested arrays, `outer` levels open
  // The levels already open in before, counting the message's own object.
  int outer;
  std::string inner;  // inside the innermost array
  std::string after;
  // The total depth at the deepest point; levels minus outer arrays are inserted.
  int levels;
  std::string err;  // within the limit; past it, the recursion limit's line
  // Whether the key reaches save_api_key.
  bool saved;
};

// Every token of `tokens` in the text as "***".
std::string masked(std::string text, std::initializer_list<std::string_view> tokens) {
  for (std::string_view token : tokens) {
    // Resumes the search 5 characters past the hit, the length of the quoted *** just written, so
    // the replacement is never searched again.
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + 5)) {
      text.replace(at, token.size(), "\"***\"");
    }
  }
  return text;
}

class Depths : public Dispatcher, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(Depths, PastTheLimitOnlyTheFailureLineElseTheKeyInNoLine) {
  const DepthCase& c = GetParam();
  // Example: payload_127 has outer 1, so 126 arrays wrap the key text.
  const auto arrays = static_cast<std::size_t>(c.levels - c.outer);
  const std::string text =
      c.before + std::string(arrays, '[') + c.inner + std::string(arrays, ']') + c.after;
  window::testing::FakeScriptHost::Run* run = listen();
  ASSERT_NE(run, nullptr);
  run->send(text);
  ASSERT_TRUE(async::testing::run_until([&] { return log.out().ends_with("After Received\n"); }));

  // Below 128 levels the message reads. The Received line then masks only the key and the deep
  // member's name, and the Incoming line follows it.
  if (c.levels < 128) {
    EXPECT_THAT(log.out(), ::testing::StartsWith(
                               "Received: " + masked(text, {"\"KEY-SECRET-9\"", "\"deep\""}) +
                               "\nIncoming Incoming { method_name: \"save_api_key\""));
    EXPECT_EQ(log.err(), c.err);
  } else {
    // Every string masked: the listener could not read it.
    EXPECT_EQ(log.out(), "Received: " +
                             masked(text, {"\"method_name\"", "\"save_api_key\"", "\"payload\"",
                                           "\"api_key\"", "\"KEY-SECRET-9\"", "\"deep\""}) +
                             "\nAfter Received\n");
    // At 128 levels or more, the reader stops at the bracket that opens level 128. For payload_129
    // the prefix is 40 characters and outer is 1, so the error names column 40 + 127 = 167.
    EXPECT_EQ(log.err(),
              "Valid Syscall: recursion limit exceeded at line 1 column " +
                  std::to_string(c.before.size() + static_cast<std::size_t>(128 - c.outer)) + "\n");
  }
  // Whatever the depth, the key shows in neither stream.
  EXPECT_EQ(log.out().find("KEY-SECRET-9"), std::string::npos);
  EXPECT_EQ(log.err().find("KEY-SECRET-9"), std::string::npos);
  // The key is handed on only when its record read.
  EXPECT_EQ(calls, c.saved ? std::vector<std::string>{"save_api_key KEY-SECRET-9"}
                           : std::vector<std::string>{});
}

// Arrays start as the payload, with only the message object open.
const std::string in_payload = R"({"method_name":"save_api_key","payload":)";
// Arrays sit in a member beside the key inside the payload object, with two levels open.
const std::string beside_key =
    R"({"method_name":"save_api_key","payload":{"api_key":"KEY-SECRET-9","deep":)";
// Arrays sit in a top-level member after the payload has closed, with one level open; that member
// is skipped.
const std::string skipped =
    R"({"method_name":"save_api_key","payload":{"api_key":"KEY-SECRET-9"},"deep":)";
// At 127 levels the payload is 126 nested arrays, which the key's record refuses as a sequence.
const std::string nested_key_error =
    "Valid API Key Payload: invalid type: sequence, expected a string\n";

// 127 is the deepest message that reads. At 128 and beyond, every case ends in the recursion limit
// line, whether the deep part is the payload, a member beside the key, or a skipped member.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, Depths,
    ::testing::Values(
        DepthCase{"payload_127", in_payload, 1, R"("KEY-SECRET-9")", "}", 127, nested_key_error,
                  false},
        DepthCase{"payload_128", in_payload, 1, R"("KEY-SECRET-9")", "}", 128, "", false},
        DepthCase{"payload_129", in_payload, 1, R"("KEY-SECRET-9")", "}", 129, "", false},
        DepthCase{"payload_100000", in_payload, 1, R"("KEY-SECRET-9")", "}", 100000, "", false},
        DepthCase{"beside_the_key_127", beside_key, 2, "", "}}", 127, "", true},
        DepthCase{"beside_the_key_128", beside_key, 2, "", "}}", 128, "", false},
        DepthCase{"beside_the_key_100000", beside_key, 2, "", "}}", 100000, "", false},
        DepthCase{"skipped_127", skipped, 1, R"("KEY-SECRET-9")", "}", 127, "", true},
        DepthCase{"skipped_128", skipped, 1, R"("KEY-SECRET-9")", "}", 128, "", false},
        DepthCase{"skipped_129", skipped, 1, R"("KEY-SECRET-9")", "}", 129, "", false},
        DepthCase{"skipped_100000", skipped, 1, R"("KEY-SECRET-9")", "}", 100000, "", false}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

TEST_F(Dispatcher, PayloadGivenAsAnArrayIsRead) {
  // A one-element array fills EmailPayload just as the object form does.
  send(R"({"method_name":"save_email","payload":["arr@school.example"]})");
  EXPECT_EQ(log.err(), "");
  EXPECT_THAT(calls, ElementsAre("save_email arr@school.example"));
}

TEST_F(Dispatcher, NamesOtherThanTheTableAreUnknownAndChangeNothing) {
  // Names close to table names: _cancel answers other than Quit's, a different case, a space
  // before or after, a name cut short or extended, and the empty name.
  std::vector<std::string> names = {"do_save_project_cancel",
                                    "do_back_project_cancel",
                                    "do_open_project_cancel",
                                    "do_project_save",
                                    "do_project_save_cancel",
                                    "do_save_name_cancel",
                                    "do_manual_cancel",
                                    "Save_Email",
                                    "SAVE_API_KEY",
                                    "Do_Logout",
                                    " do_logout",
                                    "do_logout ",
                                    "do_save_project_o",
                                    "",
                                    "do_save_project_ok_"};
  // The page's name is printed as text: a control character in it shows escaped.
  std::vector<std::string> shown = names;
  // A newline in a name prints in its escaped form, not as a line break.
  names.push_back("navigate_main\n");
  shown.push_back(R"(navigate_main\u{a})");
  // Each control text from control_texts is appended to a table name, and its escaped form is
  // expected in the log.
  for (const text::testing::ControlText& c : text::testing::control_texts) {
    names.push_back("do_logout" + std::string(c.text));
    shown.push_back("do_logout" + std::string(c.shown));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // The payload carries every field a method could read, so the name alone decides that nothing
    // runs.
    nlohmann::json text = {{"method_name", names[i]},
                           {"payload", {{"email", "x@y"}, {"api_key", "K"}, {"path", "p"}}}};
    send(text.dump());
    // The Incoming line's closing "} }" must be followed directly by the unknown-name line.
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }Unknown IPC method: " + shown[i] + "\n"));
    EXPECT_EQ(log.err(), "");
  }
  EXPECT_THAT(calls, IsEmpty());
  // The page never left /tab_new.
  EXPECT_EQ(page().history(), (std::vector<std::string>{"/tab_new"}));
}

TEST_F(Dispatcher, BadMessagesGetOneLineAndChangeNothing) {
  struct Bad {
    std::string text;
    std::string err;
  };
  // 6 << 20 is 6 MiB of 'a' with no closing quote, so the error's column equals the whole
  // message's length.
  const std::string huge_unterminated =
      R"({"method_name":"save_email","payload":{"email":")" + std::string(6 << 20, 'a');
  // Each entry fails to read as an Incoming. The reader's text and column are expected verbatim,
  // with what it found masked as *** except a boolean. The one-element array is told that 2
  // elements are expected.
  const Bad bad[] = {
      {"not json", "Valid Syscall: expected ident at line 1 column 2"},
      {R"({"method_name":"do_logout"})",
       "Valid Syscall: missing field `payload` at line 1 column 27"},
      {R"({"payload":{}})", "Valid Syscall: missing field `method_name` at line 1 column 14"},
      // What the reader found shows as ***: the message may be the key's in another form.
      {R"({"method_name":5,"payload":{}})",
       "Valid Syscall: invalid type: integer `***`, expected a string at line 1 column 16"},
      {R"({"method_name":-2.5,"payload":{}})",
       "Valid Syscall: invalid type: floating point `***`, expected a string at line 1 column 19"},
      {R"({"method_name":true,"payload":{}})",
       "Valid Syscall: invalid type: boolean `true`, expected a string at line 1 column 19"},
      {R"("do_logout")",
       "Valid Syscall: invalid type: string \"***\", expected struct Incoming at line 1 "
       "column 11"},
      {R"(["do_logout"])",
       "Valid Syscall: invalid length 1, expected struct Incoming with 2 elements at line 1 column "
       "13"},
      {R"({"method_name":"do_logout","payload":{}} x)",
       "Valid Syscall: trailing characters at line 1 column 42"},
      {"", "Valid Syscall: EOF while parsing a value at line 1 column 0"},
      {huge_unterminated, "Valid Syscall: EOF while parsing a string at line 1 column " +
                              std::to_string(huge_unterminated.size())},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text.substr(0, 60));
    send(b.text);
    EXPECT_EQ(log.err(), b.err + "\n");
    // Nothing on standard output, not even a partial Incoming line.
    EXPECT_EQ(log.out(), "");
  }
  EXPECT_THAT(calls, IsEmpty());
}

TEST_F(Dispatcher, HugeMessagesAreHandledWhole) {
  // Several megabytes in the payload of an unknown method and in an address to save.
  const std::string big(4 << 20, 'x');
  send(nlohmann::json{{"method_name", "do_project_save"}, {"payload", {{"blob", big}}}}.dump());
  // An unknown method with a huge payload still prints everything through to the unknown-name
  // line.
  EXPECT_THAT(log.out(), ::testing::EndsWith("Unknown IPC method: do_project_save\n"));
  EXPECT_THAT(calls, IsEmpty());

  send(nlohmann::json{{"method_name", "save_email"}, {"payload", {{"email", big}}}}.dump());
  EXPECT_EQ(log.err(), "");
  // The 4 MiB address reaches the body whole.
  EXPECT_THAT(calls, ElementsAre("save_email " + big));
}

TEST_F(Dispatcher, TheArrayFormOfTheWholeMessageIsAMessageToo) {
  // A two-element array of name and payload reads as a message, just like the object form.
  send(R"(["save_email", {"email": "a@b.example"}])");
  EXPECT_EQ(log.err(), "");
  EXPECT_THAT(calls, ElementsAre("save_email a@b.example"));
}

TEST_F(Dispatcher, MethodsRunTheSameFromATaskOfThePage) {
  // The task button spawns the handling, and send's flush lets it finish before calls is checked.
  send(R"({"method_name":"do_back_project","payload":{}})", Route::TabNew, "#send_task");
  EXPECT_EQ(log.err(), "");
  EXPECT_THAT(calls, ElementsAre("back_project"));
}

TEST_F(Dispatcher, MethodsReachThePageTheyAreGivenWhateverIsCurrent) {
  page();
  log.clear();
  // From the test itself: no page is current here.
  handle_ipc_message(R"({"method_name":"do_back_project","payload":{}})", workspace_page);
  // Flushed so anything the call queued on the page has run before calls is read.
  page().flush();
  EXPECT_EQ(log.err(), "");
  EXPECT_THAT(calls, ElementsAre("back_project"));
}

// A page without the methods' bodies: one line on standard error each, nothing done.
TEST_F(Dispatcher, MethodsFromAPageWithoutTheirBodiesSayOneLineAndDoNothing) {
  struct Case {
    std::string method;
    std::string payload;
    std::string out_lines;
    std::string missing;
  };
  // The workspace methods that print a "called" line do so before the lookup fails. The others
  // print nothing on standard output beyond the Incoming line.
  const Case cases[] = {
      {"do_save_project", "{}", "do_save_project called\n", "workspace"},
      {"do_back_project", "{}", "do_back_project called\n", "workspace"},
      {"do_quit_project", "{}", "do_quit_project called\n", "workspace"},
      {"do_quit_project_cancel", "{}", "", "workspace"},
      {"do_delete_local", R"({"sid":"SUB_1"})", "", "workspace"},
      {"do_save_name", R"({"sid":"SUB_1","name":"Ann"})", "", "workspace"},
      {"do_manual", R"({"sid":"SUB_1"})", "", "workspace"},
      {"save_email", R"({"email":"a@b"})", "", "account methods"},
      {"save_api_key", R"({"api_key":"K"})", "", "account methods"},
      {"do_logout", "{}", "", "account methods"},
      {"navigate_main", "{}", "", "account methods"},
      {"do_open_project", R"({"path":"/p/a.bvp"})", "", "account methods"},
  };
  // AppMenu shows OtherPage, which has no WorkspaceMethods, and with the flag off Root provides no
  // AccountMethods either.
  with_account_methods = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    send(R"({"method_name":")" + c.method + R"(","payload":)" + c.payload + "}", Route::AppMenu);
    // One error line naming the method and the bodies it did not find.
    EXPECT_EQ(log.err(), c.method + ": no " + c.missing + " on this page\n");
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }" + c.out_lines));
  }
  // Runs any pending tasks, so a body called from a task would still show up in calls.
  async::testing::run_pending();
  EXPECT_THAT(calls, IsEmpty());
  // No navigation happened: the page is still at the menu route's path.
  EXPECT_EQ(page().history(), (std::vector<std::string>{"/tab_menu"}));
}

}  // namespace
}  // namespace tallisk::bridge
