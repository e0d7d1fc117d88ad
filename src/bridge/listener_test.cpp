/*
 * Tests both listeners by spawning each in an async scope against a fake script host, then driving
 * the fake run by hand: send puts a value on the run's channel, end closes it, and run_pending and
 * run_until pump the loop. A recording IpcHandler stores each raw text and prints "handled", so
 * the captured standard output shows the order of the listener's lines and the handler call. The
 * cases cover several texts per run, values that are not text, an ended channel, no host, two runs
 * at once, cancellation, masking of the key, no handler at all, and the escaping of the Received
 * line.
 */
#include "bridge/listener.hpp"

#include "bridge/bridge_script.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tallisk::bridge {
namespace {

using async::testing::run_pending;
using async::testing::run_until;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using window::testing::FakeScriptHost;

// Lets a test see the listener return: done turns true only after the listener's coroutine has
// finished, and ALeftPageStopsItAtItsAwait shows it stays false when the scope is cancelled
// instead.
asio::awaitable<void> listen(asio::awaitable<void> listener, bool& done) {
  co_await std::move(listener);
  done = true;
}

// Fixture for the listener tests: fakes keeps the host and handler provided for the whole test,
// and scope owns every spawned listener.
class Listener : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
    fakes.provide<window::ScriptHost*>(&page);
    // Keeps only the raw text and ignores the page, so a test can compare what the handler got
    // with what the Received line showed.
    fakes.provide<IpcHandler>([this](const PageMessage& message, const ui::Owner&) {
      handled.push_back(message.text);
      // Lines the dispatcher prints land between the two lines of the listener.
      log::out("handled");
    });
  }

  void start(std::string snippet, bool& done, bool prompt = false) {
    // The awaitable only runs once spawned and pumped, so start returns before any run exists;
    // page.runs stays empty until run_pending.
    auto listener = prompt ? prompt_listener(std::move(snippet)) : ipc_listener(std::move(snippet));
    scope.spawn(listen(std::move(listener), done));
  }

  log::LogCapture log;
  FakeScriptHost page;
  std::vector<std::string> handled;
  ui::testing::Provided fakes;
  // Declared last so it is destroyed first, before the handler's vector, the fake host and the
  // providers its listeners use.
  async::Scope scope;
};

TEST_F(Listener, HandsEveryTextToTheHandlerBetweenItsLinesUntilTheChannelEnds) {
  bool done = false;
  start(" askProjectNew(); ", done);
  // Lets the spawned listener start and ask the fake host for its one run.
  run_pending();
  ASSERT_EQ(page.runs.size(), 1u);
  FakeScriptHost::Run& run = *page.runs[0];
  EXPECT_EQ(run.script, build_bridge_script() + " askProjectNew(); ");

  run.send(R"({"method_name":"do_save_project","payload":{}})");
  run.send(R"({"method_name":"do_save_project_ok","payload":{}})");
  // The ASSERT stops the test if both sends do not reach the handler while run_until pumps.
  ASSERT_TRUE(run_until([&] { return handled.size() == 2; }));
  // Messages alone never end the listener; only the end of the channel does.
  EXPECT_FALSE(done);
  run.end();
  ASSERT_TRUE(run_until([&] { return done; }));

  EXPECT_THAT(handled, ElementsAre(R"({"method_name":"do_save_project","payload":{}})",
                                   R"({"method_name":"do_save_project_ok","payload":{}})"));
  // Each message gives Received, then the handler's "handled", then After Received, and only then
  // is the next one read.
  EXPECT_EQ(
      log.out(),
      "Received: {\"method_name\":\"do_save_project\",\"payload\":{}}\nhandled\nAfter Received\n"
      "Received: {\"method_name\":\"do_save_project_ok\",\"payload\":{}}\nhandled\nAfter "
      "Received\n");
  EXPECT_EQ(log.err(), "");
  EXPECT_TRUE(run.released);
}

TEST_F(Listener, AValueThatIsNotTextEndsItQuietlyAndLaterMessagesAreLost) {
  // Number, object, null, array and bool: JSON values that are not strings. The listener stops at
  // the first, so the text sent after it is never handled.
  const nlohmann::json not_text[] = {42, nlohmann::json::object({{"method_name", "do_logout"}}),
                                     nullptr, nlohmann::json::array({"do_logout"}), true};
  for (const nlohmann::json& value : not_text) {
    // The fixture's log and vector are shared across the loop, so they are cleared per value;
    // page.runs keeps growing, hence runs.back().
    log.clear();
    handled.clear();
    bool done = false;
    start(" askLogout(); ", done);
    run_pending();
    FakeScriptHost::Run& run = *page.runs.back();
    run.send(value);
    run.send(R"({"method_name":"do_logout","payload":{}})");
    ASSERT_TRUE(run_until([&] { return done; })) << value.dump();
    EXPECT_THAT(handled, IsEmpty()) << value.dump();
    // No Received line either: a value that is not text ends the listener before anything is
    // logged.
    EXPECT_EQ(log.out(), "") << value.dump();
    EXPECT_EQ(log.err(), "") << value.dump();
    EXPECT_TRUE(run.released);
  }
}

TEST_F(Listener, AnEndedChannelEndsItQuietly) {
  bool done = false;
  // prompt_listener this time, so an ended channel is checked on that entry point too.
  start(" askLogout(); ", done, /*prompt=*/true);
  run_pending();
  ASSERT_EQ(page.runs.size(), 1u);
  page.runs[0]->end();
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(log.out(), "");
  EXPECT_EQ(log.err(), "");
}

TEST_F(Listener, WithNoPageItEndsAtOnce) {
  // With a null host provided the listener returns without asking for a run, so no run_pending is
  // needed before waiting.
  fakes.provide<window::ScriptHost*>(nullptr);
  bool done = false;
  start(" askLogout(); ", done);
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_TRUE(page.runs.empty());
  EXPECT_EQ(log.out(), "");
}

TEST_F(Listener, EachRunHearsOnlyItsOwnMessages) {
  bool first_done = false;
  bool second_done = false;
  // Two listeners, one per entry point, each on its own run; what a run sends reaches the handler
  // through that run's listener only.
  start(" askDeleteLocal('SUB_1'); ", first_done, /*prompt=*/false);
  start(" askLogout(); ", second_done, /*prompt=*/true);
  run_pending();
  ASSERT_EQ(page.runs.size(), 2u);
  FakeScriptHost::Run& first = *page.runs[0];
  FakeScriptHost::Run& second = *page.runs[1];

  // The later run is served first: one listener never waits for another.
  second.send(R"({"method_name":"do_logout","payload":{}})");
  ASSERT_TRUE(run_until([&] { return handled.size() == 1; }));
  first.send(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_1"}})");
  ASSERT_TRUE(run_until([&] { return handled.size() == 2; }));
  first.end();
  ASSERT_TRUE(run_until([&] { return first_done; }));
  // Ending the first run ends only the first listener.
  EXPECT_FALSE(second_done);
  // The second run still listens after the first has gone.
  second.send(R"({"method_name":"navigate_main","payload":{}})");
  ASSERT_TRUE(run_until([&] { return handled.size() == 3; }));
  second.end();
  ASSERT_TRUE(run_until([&] { return second_done; }));

  EXPECT_THAT(handled, ElementsAre(R"({"method_name":"do_logout","payload":{}})",
                                   R"({"method_name":"do_delete_local","payload":{"sid":"SUB_1"}})",
                                   R"({"method_name":"navigate_main","payload":{}})"));
}

TEST_F(Listener, ALeftPageStopsItAtItsAwait) {
  bool done = false;
  start(" askLogout(); ", done);
  run_pending();
  ASSERT_EQ(page.runs.size(), 1u);
  // Cancelling the scope stands for the page going away: the listener stops at its pending await
  // and its run is released.
  scope.cancel();
  ASSERT_TRUE(run_until([&] { return page.runs[0]->released; }));
  // Sent after the release, this reaches nothing: the handler stays empty and listen never resumes
  // to set done.
  page.runs[0]->send(R"({"method_name":"do_logout","payload":{}})");
  run_pending();
  EXPECT_FALSE(done);
  EXPECT_THAT(handled, IsEmpty());
}

TEST_F(Listener, TheReceivedLineMasksTheKey) {
  bool done = false;
  start(" askOTP('a@b.c'); ", done);
  run_pending();
  // Only the string value of api_key is hidden in the line; the method name and every member name
  // stay readable.
  page.runs[0]->send(R"({"method_name":"save_api_key","payload":{"api_key":"SECRET-KEY"}})");
  page.runs[0]->end();
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(log.out(),
            "Received: {\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"***\"}}\n"
            "handled\nAfter Received\n");
  // The handler still gets the key itself.
  EXPECT_THAT(handled,
              ElementsAre(R"({"method_name":"save_api_key","payload":{"api_key":"SECRET-KEY"}})"));
}

// No IpcHandler is provided here, so each message gets one line on standard error naming its
// method, or saying it has none.
TEST(ListenerStandIn, WithoutADispatcherOneLineSaysSoAndShowsNoKey) {
  log::LogCapture log;
  FakeScriptHost page;
  ui::testing::Provided fakes;
  fakes.provide<window::ScriptHost*>(&page);
  fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
  async::Scope scope;
  bool done = false;
  scope.spawn(listen(ipc_listener(" askOTP('a@b.c'); "), done));
  run_pending();
  ASSERT_EQ(page.runs.size(), 1u);
  page.runs[0]->send(R"({"method_name":"save_api_key","payload":{"api_key":"SECRET-KEY"}})");
  // Not JSON at all: the Received line hides each bare word, and no method name can be read from
  // it.
  page.runs[0]->send("not json SECRET-KEY");
  page.runs[0]->send(R"({"method_name":"do_logout\u001b[2J\r","payload":{}})");
  page.runs[0]->end();
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(log.err(),
            "No dispatcher for: save_api_key\n"
            "No dispatcher for a message without a method name\n"
            "No dispatcher for: do_logout\\u{1b}[2J\\u{d}\n");
  EXPECT_EQ(
      log.out(),
      "Received: {\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"***\"}}\n"
      "After Received\n"
      "Received: *** *** ***\nAfter Received\n"
      "Received: {\"method_name\":\"do_logout\\u001b[2J\\r\",\"payload\":{}}\nAfter Received\n");
  // Over all of standard output: the key's text appears in no line.
  EXPECT_EQ(log.out().find("SECRET-KEY"), std::string::npos);
}

// What the page sends reaches the Received line as text: a control character, or one that
// reorders or breaks the line, shows as an escape (or is hidden with the word it stands in), so
// that a terminal prints it instead of obeying it; a printable text shows as it came.
struct ReceivedCase {
  const char* name;
  std::string text;
  std::string line;  // after "Received: "
};

// Built on the Listener fixture, so each case gets the fake host and the recording handler.
class ReceivedLine : public Listener, public ::testing::WithParamInterface<ReceivedCase> {};

TEST_P(ReceivedLine, ShowsThePagesTextAsText) {
  bool done = false;
  start(" askLogout(); ", done);
  run_pending();
  ASSERT_EQ(page.runs.size(), 1u);
  // One text and then the end, so the output holds exactly one Received line.
  page.runs[0]->send(GetParam().text);
  page.runs[0]->end();
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(log.out(), "Received: " + GetParam().line + "\nhandled\nAfter Received\n");
}

// The start of a message that reads, left open inside the string value of a member x that the
// record does not take; each case adds its characters and closes with "}, so the reading stays the
// same and only the line's escaping changes the text.
const std::string skipped = R"({"method_name":"do_logout","payload":{},"x":")";

INSTANTIATE_TEST_SUITE_P(
    Listener, ReceivedLine,
    ::testing::Values(
        ReceivedCase{"escape_sequences", "\x1b[2J\x1b]0;owned\x07\x1b[31mFAKE LINE\x1b[0m",
                     "***[***]***[*** ***[***"},
        ReceivedCase{"a_forged_line", "not json\r\nReceived: FAKE", R"(*** ***\u{d}\u{a}***: ***)"},
        ReceivedCase{"raw_0x9b_skipped", skipped + "\x9b" + "31mred\"}",
                     skipped + "\xef\xbf\xbd" + "31mred\"}"},
        ReceivedCase{"c1_control_skipped", skipped + "\u009b31mred\"}",
                     skipped + R"(\u{9b}31mred"})"},
        ReceivedCase{"del_in_the_method_name",
                     R"({"method_name":"do_logout)"
                     "\x7f"
                     R"(","payload":{}})",
                     R"({"method_name":"do_logout\u{7f}","payload":{}})"},
        ReceivedCase{"right_to_left_override", skipped + "Year 9\u202e01 ssalC\"}",
                     skipped + R"(Year 9\u{202e}01 ssalC"})"},
        ReceivedCase{"bidirectional_marks", skipped + "a\u200eb\u200fc\u061cd\"}",
                     skipped + R"(a\u{200e}b\u{200f}c\u{61c}d"})"},
        ReceivedCase{"isolates_in_a_member_name",
                     R"({"method_name":"do_logout","payload":{")"
                     "\u2066x\u2069"
                     R"(":1}})",
                     R"({"method_name":"do_logout","payload":{"\u{2066}x\u{2069}":1}})"},
        ReceivedCase{"embeddings_and_overrides", skipped + "\u202a\u202b\u202c\u202d\"}",
                     skipped + R"(\u{202a}\u{202b}\u{202c}\u{202d}"})"},
        ReceivedCase{"line_separators", skipped + "one\u2028two\u2029three\"}",
                     skipped + R"(one\u{2028}two\u{2029}three"})"},
        ReceivedCase{"printable", skipped + "Zoë 名前 \\\"A\\\" 😀 👩\u200d💻\"}",
                     skipped + "Zoë 名前 \\\"A\\\" 😀 👩\u200d💻\"}"}),
    [](const ::testing::TestParamInfo<ReceivedCase>& info) {
      // Each name becomes the test's suffix, so it must be letters, digits and underscores only.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace tallisk::bridge
