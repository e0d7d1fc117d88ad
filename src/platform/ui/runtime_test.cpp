// The page protocol and the scheduler: batches, confirmations, reloads and frames.
#include "platform/ui/runtime.hpp"

#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/text/testing/control_texts.hpp"
#include "platform/ui/page_document.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/testing/fake_dom.hpp"
#include "platform/ui/testing/test_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tallisk::ui {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Keeps the batches; the test decides when the page confirms.
class HeldPage final : public PageConnection {
 public:
  // Only stores each batch's JSON, so the test decides when, and whether, a batch is applied and
  // confirmed.
  void send_batch(std::string batch_json) override { batches.push_back(std::move(batch_json)); }
  // Applies batch i to the DOM and confirms it.
  void apply_and_confirm(Runtime& runtime, std::size_t i) {
    // The fake DOM applies the batch and returns the serial it carries, which is echoed back as
    // the runtime's "done", as the page would send it.
    const std::uint64_t serial = dom.apply_batch(batches.at(i));
    runtime.on_page_message(nlohmann::json{{"t", "done"}, {"n", serial}}.dump());
  }
  // Indexed from 0 in send order, while batch serials start at 1, so batches.at(0) is serial 1.
  std::vector<std::string> batches;
  testing::FakeDom dom;
};

// With automatic frames off, no GLib timer is armed: a frame happens only when the test calls
// run_frame(), and a confirmation with edits pending sends nothing until then.
RuntimeOptions manual() {
  RuntimeOptions options;
  options.automatic_frames = false;
  return options;
}

TEST(RuntimeTest, ThePageGetsTheWholeTreeWhenReadyAndAgainAfterAReload) {
  Signal<int> count(0);
  Runtime runtime([count] { return p("count " + std::to_string(count.read())).id("c"); }, manual());
  HeldPage page;
  runtime.connect(page);
  count.set(1);
  // Before "ready" the tree renders into the discard sink set by the constructor, so count 1 is in
  // the tree but no edit is kept or sent.
  runtime.run_frame();
  EXPECT_TRUE(page.batches.empty());  // not ready yet

  // "ready" replays the whole tree into batch serial 1, so the page sees count 1 even though that
  // render sent nothing.
  runtime.on_page_message(R"({"t":"ready"})");
  ASSERT_EQ(page.batches.size(), 1u);
  EXPECT_THAT(page.batches[0], StartsWith(R"({"n":1,"e":[[12],[0,)"));
  page.apply_and_confirm(runtime, 0);
  EXPECT_EQ(page.dom.html(), R"(<p id="c">count 1</p>)");

  // A reload: the page has nothing, the batch in flight is forgotten.
  page.dom = testing::FakeDom();
  count.set(2);
  // Batch 2 is sent to the page that was replaced and is never confirmed.
  runtime.run_frame();
  // The new "ready" forgets in-flight batch 2, clears the pending edits and replays the whole tree
  // with count 2 as the last batch; only that batch is applied to the empty DOM.
  runtime.on_page_message(R"({"t":"ready"})");
  page.apply_and_confirm(runtime, page.batches.size() - 1);
  EXPECT_EQ(page.dom.html(), R"(<p id="c">count 2</p>)");
}

TEST(RuntimeTest, ALostPageGetsNothingAndTheNextReadyPageIsBuiltWhole) {
  // Runs once with the page lost while idle and once while a batch awaits its "done".
  for (const bool batch_in_flight : {false, true}) {
    SCOPED_TRACE(batch_in_flight ? "lost with a batch in flight" : "lost with none in flight");
    Signal<int> count(0);
    Runtime runtime([count] { return p("count " + std::to_string(count.read())).id("c"); },
                    manual());
    HeldPage page;
    runtime.connect(page);
    runtime.on_page_message(R"({"t":"ready"})");
    page.apply_and_confirm(runtime, 0);
    if (batch_in_flight) {
      count.set(1);
      runtime.run_frame();
      ASSERT_EQ(page.batches.size(), 2u);
    }
    const std::size_t sent_before = page.batches.size();

    // page_lost clears the in-flight serial and the pending edits and switches to the discard
    // sink, so the frame below renders count 2 and sends nothing.
    runtime.page_lost();
    EXPECT_FALSE(runtime.batch_in_flight());
    count.set(2);
    runtime.run_frame();
    EXPECT_EQ(page.batches.size(), sent_before) << "a batch went to the lost page";

    page.dom = testing::FakeDom();
    // A fresh "ready" rebuilds the page from the tree, which already holds count 2. Normal frames
    // then resume with count 3.
    runtime.on_page_message(R"({"t":"ready"})");
    ASSERT_EQ(page.batches.size(), sent_before + 1);
    page.apply_and_confirm(runtime, sent_before);
    EXPECT_EQ(page.dom.html(), R"(<p id="c">count 2</p>)");
    EXPECT_FALSE(runtime.batch_in_flight());
    count.set(3);
    runtime.run_frame();
    ASSERT_EQ(page.batches.size(), sent_before + 2);
    page.apply_and_confirm(runtime, sent_before + 1);
    EXPECT_EQ(page.dom.html(), R"(<p id="c">count 3</p>)");
  }
}

TEST(RuntimeTest, OneBatchIsInFlightAndLaterChangesFoldIntoTheNext) {
  Signal<int> a(0);
  Signal<int> b(0);
  Runtime runtime([=] { return div(p(std::to_string(a.read())), p(std::to_string(b.read()))); },
                  manual());
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  ASSERT_EQ(page.batches.size(), 1u);

  // Batch 1 is in flight, so each frame's edits join the pending batch instead of being sent.
  a.set(1);
  runtime.run_frame();
  b.set(2);
  runtime.run_frame();
  EXPECT_EQ(page.batches.size(), 1u);  // the first is not confirmed yet
  EXPECT_TRUE(runtime.batch_in_flight());

  // Confirming batch 1 clears the in-flight serial. The pending edits wait for a frame, because
  // manual options make request_frame do nothing, so run_frame sends both changes as batch 2.
  page.apply_and_confirm(runtime, 0);
  runtime.run_frame();
  ASSERT_EQ(page.batches.size(), 2u);
  page.apply_and_confirm(runtime, 1);
  EXPECT_EQ(page.dom.html(), "<div><p>1</p><p>2</p></div>");
  EXPECT_EQ(page.dom.html(), runtime.html());

  // A confirmation of a batch not in flight changes nothing.
  runtime.on_page_message(R"({"t":"done","n":1})");
  EXPECT_FALSE(runtime.batch_in_flight());
}

TEST(RuntimeTest, APageErrorSendsTheWholeTreeAgain) {
  log::LogCapture log;
  Runtime runtime([] { return p("x"); }, manual());
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  // An "error" replays the whole tree as batch 2 at once, without waiting for batch 1's "done". It
  // opens with the same edit as a ready batch.
  runtime.on_page_message(R"({"t":"error","n":1,"message":"no node 4"})");
  ASSERT_EQ(page.batches.size(), 2u);
  EXPECT_THAT(page.batches[1], HasSubstr("[12]"));
  EXPECT_THAT(log.err(), HasSubstr("ui: the page failed to apply batch 1: no node 4"));
}

TEST(RuntimeTest, EventsReachTheirHandlerAndStaleOrBrokenMessagesAreDropped) {
  log::LogCapture log;
  std::vector<std::string> got;
  Runtime runtime([&] { return input().on_input([&](const std::string& v) { got.push_back(v); }); },
                  manual());
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  runtime.on_page_message(R"({"t":"event","name":"input","element":1,"value":"Ann\u2028"})");
  // The input has no click listener, and element 99 does not exist. dispatch finds no listener for
  // either and returns without a log line, as for an element a pending batch removed.
  runtime.on_page_message(R"({"t":"event","name":"click","element":1,"value":""})");
  runtime.on_page_message(R"({"t":"event","name":"input","element":99,"value":"x"})");
  runtime.on_page_message("not json");
  EXPECT_THAT(got, ::testing::ElementsAre("Ann\u2028"));
  EXPECT_THAT(log.err(), HasSubstr("ui: unreadable page message: not json"));
}

// What the page sent and the one line it gets.
struct DroppedMessage {
  // The exact message the page sent.
  std::string text;
  // The expected log line without its trailing newline.
  std::string line;
};

// A message that is not JSON, not an object or lacks a text "t" is logged as unreadable. An
// unknown "t", which is case-sensitive, is logged as unknown. Otherwise the first faulty member is
// named. -1 reads as a signed integer other than 0, and 1.5 is not whole. 18446744073709551617 and
// 1e20 read as doubles at or past 2^64, so all four are refused. 4294967297 fits 64 bits but
// exceeds the element's 32-bit limit.
TEST(RuntimeTest, AMessageWithAMemberMissingOfAnotherTypeOrOutOfRangeIsDroppedWithOneLine) {
  const DroppedMessage cases[] = {
      {"not json", "ui: unreadable page message: not json"},
      {R"({"t":"done")", R"(ui: unreadable page message: {"t":"done")"},
      {R"([{"t":"ready"}])", R"(ui: unreadable page message: [{"t":"ready"}])"},
      {R"("ready")", R"(ui: unreadable page message: "ready")"},
      {R"({})", R"(ui: unreadable page message: {})"},
      {R"({"t":5})", R"(ui: unreadable page message: {"t":5})"},
      {R"({"t":"Ready"})", R"(ui: unknown page message: {"t":"Ready"})"},

      {R"({"t":"done"})", R"(ui: dropped a page "done" message: "n" is missing: {"t":"done"})"},
      {R"({"t":"done","n":"1"})",
       R"(ui: dropped a page "done" message: "n" is not a number: {"t":"done","n":"1"})"},
      {R"({"t":"done","n":null})",
       R"(ui: dropped a page "done" message: "n" is not a number: {"t":"done","n":null})"},
      {R"({"t":"done","n":-1})",
       R"(ui: dropped a page "done" message: "n" is not an integer from 0 to 18446744073709551615: {"t":"done","n":-1})"},
      {R"({"t":"done","n":1.5})",
       R"(ui: dropped a page "done" message: "n" is not an integer from 0 to 18446744073709551615: {"t":"done","n":1.5})"},
      {R"({"t":"done","n":18446744073709551617})",
       R"(ui: dropped a page "done" message: "n" is not an integer from 0 to 18446744073709551615: {"t":"done","n":18446744073709551617})"},

      {R"({"t":"error","message":"m"})",
       R"(ui: dropped a page "error" message: "n" is missing: {"t":"error","message":"m"})"},
      {R"({"t":"error","n":[1],"message":"m"})",
       R"(ui: dropped a page "error" message: "n" is not a number: {"t":"error","n":[1],"message":"m"})"},
      {R"({"t":"error","n":-2,"message":"m"})",
       R"(ui: dropped a page "error" message: "n" is not an integer from 0 to 18446744073709551615: {"t":"error","n":-2,"message":"m"})"},
      {R"({"t":"error","n":1})",
       R"(ui: dropped a page "error" message: "message" is missing: {"t":"error","n":1})"},
      {R"({"t":"error","n":1,"message":5})",
       R"(ui: dropped a page "error" message: "message" is not a text: {"t":"error","n":1,"message":5})"},

      {R"({"t":"event","element":1,"value":"x","seq":1})",
       R"(ui: dropped a page "event" message: "name" is missing: {"t":"event","element":1,"value":"x","seq":1})"},
      {R"({"t":"event","name":5,"element":1,"value":"x"})",
       R"(ui: dropped a page "event" message: "name" is not a text: {"t":"event","name":5,"element":1,"value":"x"})"},
      {R"({"t":"event","name":"input","value":"x","seq":1})",
       R"(ui: dropped a page "event" message: "element" is missing: {"t":"event","name":"input","value":"x","seq":1})"},
      {R"({"t":"event","name":"input","element":"x","value":"x"})",
       R"(ui: dropped a page "event" message: "element" is not a number: {"t":"event","name":"input","element":"x","value":"x"})"},
      {R"({"t":"event","name":"input","element":-1,"value":"x"})",
       R"(ui: dropped a page "event" message: "element" is not an integer from 0 to 4294967295: {"t":"event","name":"input","element":-1,"value":"x"})"},
      {R"({"t":"event","name":"input","element":4294967297,"value":"x"})",
       R"(ui: dropped a page "event" message: "element" is not an integer from 0 to 4294967295: {"t":"event","name":"input","element":4294967297,"value":"x"})"},
      {R"({"t":"event","name":"input","element":1.5,"value":"x"})",
       R"(ui: dropped a page "event" message: "element" is not an integer from 0 to 4294967295: {"t":"event","name":"input","element":1.5,"value":"x"})"},
      {R"({"t":"event","name":"input","element":1,"seq":1})",
       R"(ui: dropped a page "event" message: "value" is missing: {"t":"event","name":"input","element":1,"seq":1})"},
      {R"({"t":"event","name":"input","element":1,"value":5})",
       R"(ui: dropped a page "event" message: "value" is not a text: {"t":"event","name":"input","element":1,"value":5})"},
      {R"({"t":"event","name":"input","element":1,"value":"x","seq":"1"})",
       R"(ui: dropped a page "event" message: "seq" is not a number: {"t":"event","name":"input","element":1,"value":"x","seq":"1"})"},
      {R"({"t":"event","name":"input","element":1,"value":"x","seq":-1})",
       R"(ui: dropped a page "event" message: "seq" is not an integer from 0 to 18446744073709551615: {"t":"event","name":"input","element":1,"value":"x","seq":-1})"},
      {R"({"t":"event","name":"input","element":1,"value":"x","seq":1e20})",
       R"(ui: dropped a page "event" message: "seq" is not an integer from 0 to 18446744073709551615: {"t":"event","name":"input","element":1,"value":"x","seq":1e20})"},
      // JSON may put a line break between members; the line shows it escaped.
      {"{\"t\":\"event\",\n\"name\":\"click\",\"element\":\"x\",\"value\":\"\"}",
       R"(ui: dropped a page "event" message: "element" is not a number: {"t":"event",\u{a}"name":"click","element":"x","value":""})"},
  };
  // Each case gets a fresh runtime whose "ready" leaves batch 1 in flight. A dropped message must
  // keep it in flight, send nothing, call no handler and log exactly one line.
  for (const DroppedMessage& c : cases) {
    SCOPED_TRACE(c.text);
    log::LogCapture log;
    std::vector<std::string> got;
    Runtime runtime(
        [&] { return input().on_input([&](const std::string& v) { got.push_back(v); }); },
        manual());
    HeldPage page;
    runtime.connect(page);
    runtime.on_page_message(R"({"t":"ready"})");

    runtime.on_page_message(c.text);
    EXPECT_EQ(log.err(), c.line + "\n");
    EXPECT_TRUE(runtime.batch_in_flight());
    EXPECT_EQ(page.batches.size(), 1u);
    EXPECT_TRUE(got.empty());

    // The next well-typed messages are answered as ever.
    page.apply_and_confirm(runtime, 0);
    EXPECT_FALSE(runtime.batch_in_flight());
    runtime.on_page_message(R"({"t":"event","name":"input","element":1,"value":"next","seq":1})");
    EXPECT_THAT(got, ::testing::ElementsAre("next"));
    EXPECT_EQ(log.err(), c.line + "\n");
  }
}

// Raw in a JSON string, DEL and C1 controls still make a message; other controls do not.
TEST(RuntimeTest, ThePagesTextShowsEscapedOnItsOneLine) {
  // For each control text, the failure message of an "error" is logged escaped on the one line.
  for (const text::testing::ControlText& c : text::testing::control_texts) {
    SCOPED_TRACE(c.what);
    log::LogCapture log;
    Runtime runtime([] { return p("x"); }, manual());
    HeldPage page;
    runtime.connect(page);
    runtime.on_page_message(R"({"t":"ready"})");
    runtime.on_page_message(
        nlohmann::json{{"t", "error"}, {"n", 1}, {"message", std::string(c.text)}}.dump());
    EXPECT_EQ(log.err(), "ui: the page failed to apply batch 1: " + std::string(c.shown) + "\n");

    log.clear();
    // Here "n" is a quoted string holding the raw control. The message is either unreadable or
    // dropped because "n" is not a number, and either way the whole text is logged through
    // escape_controls, so exactly one newline ends the line.
    runtime.on_page_message(R"({"t":"done","n":")" + std::string(c.text) + R"("})");
    const std::string line = log.err();
    EXPECT_THAT(line, HasSubstr(R"({"t":"done","n":")" + std::string(c.shown) + R"("})"));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  }
}

// Trace: batch 1 is in flight. A "done" with n at the 64-bit maximum is accepted but names another
// batch; n 1.0 reads as 1 and confirms batch 1. Element 4294967295 is allowed, but no element has
// that number. Element -0 reads as 0, which also has no listener, yet its seq is still recorded.
// Element 1e0 reads as 1, and its handler collects "c".
TEST(RuntimeTest, NumbersAreReadByTheirValueUpToTheLargestOfTheirMember) {
  log::LogCapture log;
  std::vector<std::string> got;
  Signal<int> handled(0);
  Runtime runtime(
      [&] {
        return input()
            .attr("data-handled", std::to_string(handled.read()))
            .on_input([&](const std::string& v) {
              got.push_back(v);
              // The write marks the input's component dirty, so run_frame has a batch to send,
              // carrying the recorded seq.
              handled.set(handled.peek() + 1);
            });
      },
      manual());
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  runtime.on_page_message(R"({"t":"done","n":18446744073709551615})");
  EXPECT_TRUE(runtime.batch_in_flight());  // not the batch in flight
  runtime.on_page_message(R"({"t":"done","n":1.0})");
  EXPECT_FALSE(runtime.batch_in_flight());
  runtime.on_page_message(R"({"t":"event","name":"input","element":4294967295,"value":"a"})");
  runtime.on_page_message(
      R"({"t":"event","name":"input","element":-0,"value":"b","seq":18446744073709551615})");
  runtime.on_page_message(R"({"t":"event","name":"input","element":1e0,"value":"c"})");
  EXPECT_THAT(got, ::testing::ElementsAre("c"));
  EXPECT_EQ(log.err(), "");
  runtime.run_frame();
  // seen_event_ is set before dispatch, so the seq of the event that reached no handler is still
  // the one reported.
  EXPECT_THAT(page.batches.back(), ::testing::EndsWith(R"(],"seen":18446744073709551615})"));
}

TEST(RuntimeTest, BatchesSayTheLastEventTheyAnswerCountedAnewForEachPage) {
  Signal<std::string> text("");
  Runtime runtime(
      [text] {
        return input().value(text.read()).on_input([text](std::string v) { text.set(v); });
      },
      manual());
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  // A ready batch reports seen 0, since "ready" resets the count for the new page.
  EXPECT_THAT(page.batches.back(), ::testing::EndsWith(R"(],"seen":0})"));
  page.apply_and_confirm(runtime, 0);
  runtime.on_page_message(R"({"t":"event","name":"input","element":1,"value":"a","seq":7})");
  runtime.run_frame();
  // The event with seq 7 is recorded before its handler runs, so the frame it causes says it
  // answers event 7.
  EXPECT_THAT(page.batches.back(), ::testing::EndsWith(R"(],"seen":7})"));
  runtime.on_page_message(R"({"t":"ready"})");
  // A second "ready" starts counting anew: the replayed tree reports seen 0, not 7.
  EXPECT_THAT(page.batches.back(), ::testing::EndsWith(R"(],"seen":0})"));
}

// A field bound to a signal, as views bind them.
struct BoundField {
  const char* kind;
  std::function<Element(const Signal<std::string>&)> render;
  bool is_select;
  // For the select, the values must be option values; the text fields use growing prefixes.
  std::array<std::string, 3> values;  // typed first, typed next, then set by the program
};

// Marks the option selected when it equals the signal's value, so a program write changes the
// choice.
Element option_of(const char* value, const std::string& chosen) {
  return option(value).value(value).attr_if("selected", chosen == value);
}

// Each field kind is edited twice while batches are held. The batch answering the first edit is
// then applied, and the field must still show the second edit, the latest one. A later program
// write with no event behind it must reach the field.
TEST(RuntimeTest, ABatchAnsweringAnOlderEventLeavesNewerTypingAndTheProgramsValueArrives) {
  const auto keep = [](const Signal<std::string>& text) {
    return [text](std::string v) { text.set(std::move(v)); };
  };
  const BoundField fields[] = {
      {"input",
       [&](const Signal<std::string>& t) {
         return input().id("f").value(t.read()).on_input(keep(t));
       },
       false,
       {"/t", "/tm", "/srv"}},
      {"textarea",
       [&](const Signal<std::string>& t) {
         return textarea().id("f").value(t.read()).on_input(keep(t));
       },
       false,
       {"/t", "/tm", "/srv"}},
      {"select",
       [&](const Signal<std::string>& t) {
         const std::string chosen = t.read();
         return select(option_of("a", chosen), option_of("b", chosen), option_of("c", chosen))
             .id("f")
             .on_change(keep(t));
       },
       true,
       {"b", "c", "a"}},
  };
  for (const BoundField& field : fields) {
    SCOPED_TRACE(field.kind);
    Signal<std::string> text("");
    testing::TestPage page([&field, text] { return field.render(text); });
    const auto edit = [&](const std::string& value) {
      field.is_select ? page.change("#f", value) : page.input("#f", value);
    };
    // first and latest are typed in order; program is written to the signal directly.
    const auto& [first, latest, program] = field.values;
    page.hold_batches(true);
    edit(first);   // its batch waits on the page
    edit(latest);  // rendered into the next one
    page.apply_held();
    EXPECT_EQ(page.value("#f"), latest);
    page.hold_batches(false);
    EXPECT_EQ(page.value("#f"), latest);
    EXPECT_EQ(text.peek(), latest);

    // No event precedes this write, so its batch answers no newer typing and its value arrives.
    text.set(program);
    page.flush();
    EXPECT_EQ(page.value("#f"), program);
  }
}

// The text holds a closing script tag, markup characters, both quotes, U+2028, U+2029 and a
// backslash. The batch must contain neither raw separator, which JavaScript string literals did
// not always allow, and the DOM must end up with the text unchanged.
TEST(RuntimeTest, BatchesAreJavaScriptExpressionsThatCarryTextUnchanged) {
  const std::string tricky = "</script><b>\"&'\u2028\u2029\\";
  Runtime runtime([&] { return div(tricky).attr("title", tricky); }, manual());
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  EXPECT_EQ(page.batches[0].find("\u2028"), std::string::npos);
  EXPECT_EQ(page.batches[0].find("\u2029"), std::string::npos);
  page.apply_and_confirm(runtime, 0);
  EXPECT_EQ(page.dom.root().children.at(0)->text_content(), tricky);
  EXPECT_EQ(*page.dom.root().children.at(0)->attr("title"), tricky);
}

TEST(RuntimeTest, AutomaticFramesCoalesceWritesIntoOneBatch) {
  Signal<int> n(0);
  Runtime runtime([n] { return p(std::to_string(n.read())); });
  HeldPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  page.apply_and_confirm(runtime, 0);
  // The first write marks the component dirty and arms one timer. The later writes find it already
  // dirty, so a single frame renders 3 and sends one batch.
  n.set(1);
  n.set(2);
  n.set(3);
  // Runs the GLib loop until the timer's frame has sent batch 2.
  ASSERT_TRUE(async::testing::run_until([&] { return page.batches.size() == 2; }));
  page.apply_and_confirm(runtime, 1);
  EXPECT_EQ(page.dom.html(), "<p>3</p>");
}

TEST(PageDocumentTest, HoldsTheRootAndThePatcher) {
  const std::string html = page_document();
  EXPECT_THAT(html, StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(html, HasSubstr("<meta charset=\"utf-8\">"));
  EXPECT_THAT(html, HasSubstr("<div id=\"main\"></div>"));
  EXPECT_THAT(html, HasSubstr("window.__tallisk_apply = function"));
  // The root div comes before the script, so it exists when the script runs.
  EXPECT_LT(html.find("<div id=\"main\">"), html.find("<script>"));
}

}  // namespace
}  // namespace tallisk::ui
