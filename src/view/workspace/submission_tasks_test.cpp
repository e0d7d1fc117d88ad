/*
 * Tests the three single-submission tasks by starting each from a button on a test page that
 * provides the workspace's timer, elapsed and entries cells, so a spawned task finds them as it
 * would on the real page. A scripted service answers each endpoint as a case sets it up: with a
 * body or status, by dropping the connection, or by holding the answer until the test releases it.
 * A fake script host records every script a task runs on the page, and log captures hold standard
 * output, standard error and log records. Each check compares the page snippets, log text, cell
 * values and final rows with what each outcome requires. SetUp must point `cells` at the fixture
 * before the page is built, and `start` must store the task before it clicks.
 */
#include "view/workspace/submission_tasks.hpp"

#include "bridge/bridge_script.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/log/records.hpp"
#include "platform/text/escape.hpp"
#include "platform/text/testing/control_texts.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "tests/standin/fault_scenarios.hpp"
#include "tests/standin/standin.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using async::testing::run_until;
using standin::ScriptedAnswer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::Not;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

// Sets only id and sid, so every other field keeps its default and a row compared later differs
// only where the test changed it.
ProjectEntries row(std::string id, std::string sid) {
  ProjectEntries entry;
  entry.id = std::move(id);
  entry.sid = std::move(sid);
  return entry;
}

// Takes the entry by value, applies the change and returns the changed copy, so a row can be built
// and altered in one expression.
ProjectEntries with(ProjectEntries entry, const std::function<void(ProjectEntries&)>& change) {
  change(entry);
  return entry;
}

// The workspace's cells as its page provides them, and a button that starts the next task.
struct Cells {
  // The checks read `.value` as a bool telling whether the marking timer is still running after
  // the task.
  ui::Signal<SigTimer> timer;
  // Starts at 41 so a case can tell whether the task touched it: 0 means the timer was started or
  // stopped, and 41 means neither happened.
  ui::Signal<SigElapsed> elapsed{SigElapsed{41}};
  EntriesCell entries;
};
// Workspace is a plain function handed to the page, so it reaches the fixture's cells through this
// pointer. SetUp sets it before the page is built, and TearDown clears it.
Cells* cells = nullptr;
// The button's click handler spawns whatever this returns, so it must be set before each click.
std::function<asio::awaitable<void>()> next_task;

// Provides the three cells as context around the button, so a task spawned from the click handler
// runs where those cells are provided.
ui::Element Workspace() {
  ui::provide_context(cells->timer);
  ui::provide_context(cells->elapsed);
  ui::provide_context(cells->entries);
  return ui::button("start").id("start").on_click([] { ui::spawn(next_task()); });
}

// What the page was asked to do, one entry per run, in order.
std::string disabled(std::string_view sid) {
  // The expected snippets are compared whole, so their spacing and quotes must match the page
  // scripts exactly.
  return " document.getElementById('bmanual_" + std::string(sid) + "').disabled = true; ";
}
std::string enabled(std::string_view sid) {
  return " document.getElementById('bmanual_" + std::string(sid) + "').disabled = false; ";
}
// The text appears exactly as the page receives it. Where the service sent markup, the expected
// text is already HTML-escaped, as in the rejected cases.
std::string notice(std::string_view kind, std::string_view text) {
  return " notify('" + std::string(kind) + "','top','right', \"" + std::string(text) + "\"); ";
}
// The permanent notice with the loading image that every manual marking shows right after
// disabling its button.
const std::string waiting_notice = " notify_perm('warning','top','right', \"<img src='" +
                                   assets::asset_url(assets::loading_svg) +
                                   "' style='width: 36px; height: 36px; margin-right: 0px;'> Doing "
                                   "manual marking please wait...\"); ";
// Closes the permanent waiting notice. It is shown only once polling has ended well.
const std::string closed = " notify_close(); ";

class Tasks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before `page.emplace`: building the page calls Workspace, which dereferences
    // `cells`.
    cells = &cells_;
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    // With the host provided, every script a task runs on the page lands in `host.runs`, where
    // page_actions reads it.
    fakes.provide<window::ScriptHost*>(&host);
    page.emplace(fakes.around(Workspace));
    AppConfig settings;
    settings.api_key = "KEY-TASKS";
    // A known key lets each test check that its request carried it in the `x-api-key` header.
    store::APP_CONFIG.replace(settings);
    // By default the marking is finished at the first poll, so one manual marking makes exactly
    // one check request, as ManualMarkingAsksWithTheQueueIdAndTheFeedbackId counts.
    service.set_marking(standin::MarkingScenario::done_at_poll(1));
  }
  void TearDown() override { cells = nullptr; }

  // The click returns before the task ends, so callers wait with run_until or arrived for the
  // effect they expect.
  void start(std::function<asio::awaitable<void>()> task) {
    next_task = std::move(task);
    page->click("#start");
  }

  // Each run's script begins with the bridge script. Cutting off that many characters leaves only
  // the snippet the task asked the page to run.
  std::vector<std::string> page_actions() const {
    const std::size_t bridge = bridge::build_bridge_script().size();
    std::vector<std::string> snippets;
    for (const auto& run : host.runs) snippets.push_back(run->script.substr(bridge));
    return snippets;
  }
  // A snippet counts only when it matches a whole run, not when it is merely contained in one.
  bool page_did(const std::string& action) const {
    const std::vector<std::string> actions = page_actions();
    return std::find(actions.begin(), actions.end(), action) != actions.end();
  }

  // Every way out of a manual marking ends by enabling the button again.
  void mark(std::string sid) {
    // The sid is captured by value, so the task keeps its own copy for its whole run.
    start([sid, this] { return manual_mark_task(sid, cells_.entries); });
    // Waiting for the enabling snippet is enough, because every way out of a marking ends with it.
    ASSERT_TRUE(run_until([&] { return page_did(enabled(sid)); }));
  }

  const Entries& rows() const { return cells_.entries.peek(); }

  // The UI thread keeps running meanwhile: the tasks go on between their requests.
  bool arrived(const standin::Endpoint& endpoint) {
    // Returns once at least one request has reached the endpoint. Tests use this to know that a
    // task is parked on a held answer before they go on.
    return run_until([&] { return !service.requests_to(endpoint).empty(); });
  }

  ui::testing::Provided fakes;
  standin::StandinService service;
  window::testing::FakeScriptHost host;
  log::LogCapture log;
  Cells cells_;
  std::optional<ui::testing::TestPage> page;
};

// --- Manual marking ---------------------------------------------------------------------------

std::string feedback_body(std::string_view id) {
  // A minimal feedback document. A synced row holds exactly this text in `data`, which is how the
  // expected rows are built.
  return R"({"id":")" + std::string(id) + R"(","questions":[],"overall":{"total_score":1}})";
}

struct MarkCase {
  const char* name;
  std::function<void(standin::StandinService&)> script;
  // The first two actions, disabling and the waiting notice, are the same in every case and are
  // added by the test body.
  std::vector<Matcher<std::string>> actions;  // after the disabling and the waiting notice
  std::string err_start;                      // "" : nothing on standard error
  bool timer_running;
  int elapsed;  // 0 once the timer was started or stopped
  bool synced;
};

class ManualMarking : public Tasks, public ::testing::WithParamInterface<MarkCase> {};

// The two rows with SUB_ab12 sit at indexes 0 and 2, with another sid between them. A synced
// marking must change the `data` of both and leave the middle row as it was.
TEST_P(ManualMarking, EndsEachWayWithItsNoticesAndTheButtonLast) {
  const MarkCase& c = GetParam();
  c.script(service);
  const ProjectEntries other =
      with(row("ATT_3", "SUB_OTHER"), [](ProjectEntries& r) { r.data = "{\"old\":3}"; });
  const Entries before{
      with(row("ATT_1", "SUB_ab12"), [](ProjectEntries& r) { r.data = "{\"old\":1}"; }), other,
      with(row("ATT_2", "SUB_ab12"), [](ProjectEntries& r) { r.is_marked = true; })};
  cells_.entries.set(before);
  mark("SUB_ab12");

  // Expected actions are disabling, then the waiting notice, then the case's own actions, in
  // exactly that order.
  std::vector<Matcher<std::string>> expected{disabled("SUB_ab12"), waiting_notice};
  expected.insert(expected.end(), c.actions.begin(), c.actions.end());
  EXPECT_THAT(page_actions(), ::testing::ElementsAreArray(expected));
  if (c.err_start.empty()) {
    EXPECT_EQ(log.err(), "");
  } else {
    const std::string err = log.err();
    EXPECT_THAT(err, StartsWith(c.err_start));
    // Exactly one newline means the error takes one line on standard error.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  }
  // Every marking also prints its waiting notice's message, image tag included, on standard
  // output.
  EXPECT_THAT(log.out(),
              HasSubstr("MSG = <img src='" + assets::asset_url(assets::loading_svg) + "'"));
  EXPECT_EQ(cells_.timer.peek().value, c.timer_running);
  EXPECT_EQ(cells_.elapsed.peek().value, c.elapsed);

  Entries after = before;
  if (c.synced) {
    // The feedback id comes from the sid with its prefix dropped and the rest upper-cased:
    // "SUB_ab12" gives "AB12", and "SUB_c0ffee" gives "C0FFEE".
    const std::string document = feedback_body("AB12");
    after[0].data = document;
    after[2].data = document;
  }
  EXPECT_EQ(rows(), after);
  // `.at(0)` also asserts that the mark request was made in every case.
  EXPECT_EQ(service.requests_to(endpoint::mark).at(0).header("x-api-key"), "KEY-TASKS");
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, ManualMarking,
    ::testing::Values(
        MarkCase{"marked_and_synced",
                 [](standin::StandinService& s) {
                   // On success the waiting notice closes, the success notice shows, and only then
                   // is the button enabled again. The timer ends stopped, with elapsed at 0.
                   s.set_answer(endpoint::feedback("AB12"), {.body = feedback_body("AB12")});
                 },
                 {closed, notice("success", "Submission Marked and feedback synced"),
                  enabled("SUB_ab12")},
                 "",
                 false,
                 0,
                 true},
        MarkCase{"mark_request_fails",
                 [](standin::StandinService& s) { s.set_answer(endpoint::mark, {.status = 500}); },
                 {enabled("SUB_ab12")},
                 "fetch_mark error: ",
                 false,
                 41,
                 false},
        MarkCase{"mark_rejected",
                 [](standin::StandinService& s) {
                   // When marking is refused, the button is enabled before the warning shows, and
                   // the service's angle brackets come out HTML-escaped. Neither the timer nor
                   // elapsed changes.
                   s.set_answer(endpoint::mark,
                                {.body = R"({"code":3,"message":"No credits <left>"})"});
                 },
                 {enabled("SUB_ab12"), notice("warning", "No credits &lt;left&gt;")},
                 "",
                 false,
                 41,
                 false},
        MarkCase{"mark_rejected_without_message",
                 [](standin::StandinService& s) {
                   // A refusal without a message still shows a warning, with empty text.
                   s.set_answer(endpoint::mark, {.body = R"({"code":3})"});
                 },
                 {enabled("SUB_ab12"), notice("warning", "")},
                 "",
                 false,
                 41,
                 false},
        MarkCase{"polling_fails",
                 [](standin::StandinService& s) { s.set_answer(endpoint::check, {.status = 502}); },
                 {StartsWith(" notify('error','top','right', \"Network error during polling: "),
                  enabled("SUB_ab12")},
                 "fetch_poll error: ",
                 true,
                 0,
                 false},
        MarkCase{"polling_ends_badly",
                 [](standin::StandinService& s) {
                   // When polling ends badly, the warning comes before the enabling. The timer is
                   // left running, with elapsed at 0.
                   s.set_answer(endpoint::check,
                                {.body = R"({"code":2,"message":"Rubric missing"})"});
                 },
                 {notice("warning", "Rubric missing"), enabled("SUB_ab12")},
                 "",
                 true,
                 0,
                 false},
        MarkCase{"polling_ends_badly_without_message",
                 [](standin::StandinService& s) {
                   // A missing message gets a fixed text, while an empty one stays empty (next
                   // case), so absent and empty are handled apart.
                   s.set_answer(endpoint::check, {.body = R"({"code":2})"});
                 },
                 {notice("warning", "Polling failed with an unknown error"), enabled("SUB_ab12")},
                 "",
                 true,
                 0,
                 false},
        MarkCase{"polling_ends_badly_with_empty_message",
                 [](standin::StandinService& s) {
                   s.set_answer(endpoint::check, {.body = R"({"code":2,"message":""})"});
                 },
                 {notice("warning", ""), enabled("SUB_ab12")},
                 "",
                 true,
                 0,
                 false},
        MarkCase{"feedback_fetch_fails",
                 [](standin::StandinService& s) {
                   // The connection breaks partway through the feedback body. The waiting notice
                   // closes, but no success notice follows and the rows keep their old data.
                   s.set_answer(endpoint::feedback("AB12"),
                                {.body = feedback_body("AB12"), .drop_mid_body = true});
                 },
                 {closed, enabled("SUB_ab12")},
                 "fetch_feedback error: ",
                 false,
                 0,
                 false}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// The success notice says a row was synced: a marking whose rows are gone, or never were, ends
// without it.
TEST_F(Tasks, AMarkingThatSyncsNoRowShowsNoSuccess) {
  struct Case {
    const char* name;
    Entries rows;
    bool deleted_while_marking;
  };
  const Case cases[] = {
      {"no row with the sid", {row("ATT_3", "SUB_OTHER")}, false},
      {"the row deleted while its marking ran",
       {row("ATT_1", "SUB_ab12"), row("ATT_3", "SUB_OTHER")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.runs.clear();
    // Each case uses its own hold name, so releasing one case's answer cannot free another's.
    const std::string held = std::string("feedback for ") + c.name;
    service.set_answer(endpoint::feedback("AB12"),
                       {.body = feedback_body("AB12"), .held_until = held});
    cells_.entries.set(c.rows);
    start([this] { return manual_mark_task("SUB_ab12", cells_.entries); });
    // Waiting until the feedback request is parked ensures the deletion below happens while the
    // marking is still waiting.
    ASSERT_TRUE(arrived(endpoint::feedback("AB12")));
    if (c.deleted_while_marking) cells_.entries.set(remove_entry_by_sid(rows(), "SUB_ab12"));
    service.release(held);
    ASSERT_TRUE(run_until([&] { return page_did(enabled("SUB_ab12")); }));
    // The waiting notice still closes, but no success notice appears, because no row took the
    // feedback.
    EXPECT_THAT(page_actions(),
                ElementsAre(disabled("SUB_ab12"), waiting_notice, closed, enabled("SUB_ab12")));
    // In the deletion case the removed ATT_1 row stays gone: the marking does not bring it back.
    EXPECT_EQ(rows(), Entries{row("ATT_3", "SUB_OTHER")});
    // Clears the scripted feedback answers, so the next case scripts them afresh.
    service.set_answers(endpoint::feedback("AB12"), {});
  }
}

TEST_F(Tasks, ManualMarkingAsksWithTheQueueIdAndTheFeedbackId) {
  struct Case {
    std::string sid;
    std::string mark_reply;  // "" : the usual one
    std::string queue_id;
    std::string feedback_id;
  };
  // Without a queue id in the mark reply, the check body carries an empty qid, yet feedback is
  // still fetched. A sid without the "SUB_" prefix gives an empty feedback id.
  const Case cases[] = {
      {"SUB_c0ffee", "", "QUEUE_SUB_c0ffee", "C0FFEE"},
      {"SUB_c0ffee", R"({"code":0})", "", "C0FFEE"},
      {"ATT_no_prefix", "", "QUEUE_ATT_no_prefix", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid + " " + c.mark_reply);
    // Drops any mark answer that an earlier case scripted.
    service.set_answers(endpoint::mark, {});
    if (!c.mark_reply.empty()) service.set_answer(endpoint::mark, {.body = c.mark_reply});
    // The service keeps its requests across cases, so the counts are taken first and the checks
    // compare differences.
    const std::size_t polls = service.requests_to(endpoint::check).size();
    const std::size_t fetches = service.requests_to(endpoint::feedback(c.feedback_id)).size();
    host.runs.clear();
    mark(c.sid);
    // Exactly one more poll, since the marking is done at the first poll.
    ASSERT_EQ(service.requests_to(endpoint::check).size(), polls + 1);
    EXPECT_EQ(service.requests_to(endpoint::check).back().body,
              R"({"qid":")" + c.queue_id + R"("})");
    EXPECT_EQ(service.requests_to(endpoint::feedback(c.feedback_id)).size(), fetches + 1);
  }
}

TEST_F(Tasks, ASidIsPutIntoTheButtonScriptAsAnEscapedString) {
  // The expected form adds a backslash before the quote and before the backslash, while
  // `</script>` stays as it is.
  const std::string escaped = "SUB_a\\'b\\\\c</script>";
  start([this] { return manual_mark_task("SUB_a'b\\c</script>", cells_.entries); });
  ASSERT_TRUE(run_until([&] { return page_did(enabled(escaped)); }));
  // The disabling snippet, the first action, uses the same escaped sid as the enabling one.
  EXPECT_EQ(page_actions().front(), disabled(escaped));
}

// --- Deletion ---------------------------------------------------------------------------------

struct DeleteCase {
  const char* name;
  // Flags for the first row with the sid. Only this row decides whether the service is asked: the
  // third row is always marked, yet the unknown case sends no request.
  std::function<void(ProjectEntries&)> first_flags;
  // With no answer scripted, the service gives its default answer, which the uploaded case records
  // as "Submission deleted".
  std::optional<ScriptedAnswer> answer;
  std::vector<log::Record> records;
  // When set, the record's text must begin with this and go on with the client's error text.
  std::string failed_record_start;  // a failed call's record, whose error text is the client's
};

class Deletion : public Tasks, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deletion, RemovesEveryRowWithTheSidWhateverTheServiceSays) {
  const DeleteCase& c = GetParam();
  if (c.answer) service.set_answer(endpoint::remove_submission, *c.answer);
  log::RecordCapture records;
  const ProjectEntries kept =
      with(row("ATT_2", "SUB_KEEP"), [](ProjectEntries& r) { r.is_uploaded = true; });
  // Two SUB_9 rows sit around a kept row, so removal must take both and keep the middle one in
  // place.
  cells_.entries.set({with(row("ATT_1", "SUB_9"), c.first_flags), kept,
                      with(row("ATT_3", "SUB_9"), [](ProjectEntries& r) { r.is_marked = true; })});
  start([this] { return delete_task("SUB_9", cells_.entries); });
  // All the other checks run once only the kept row is left.
  ASSERT_TRUE(run_until([&] { return rows().size() == 1; }));

  EXPECT_EQ(rows(), Entries{kept});
  // A request is expected exactly when the case expects a record of any kind.
  const bool asked = !c.records.empty() || !c.failed_record_start.empty();
  ASSERT_EQ(service.requests_to(endpoint::remove_submission).size(), asked ? 1u : 0u);
  if (asked) {
    const standin::RecordedRequest request = service.requests_to(endpoint::remove_submission).at(0);
    EXPECT_EQ(request.header("x-api-key"), "KEY-TASKS");
    EXPECT_THAT(request.body, HasSubstr("SUB_9"));
  }
  if (c.failed_record_start.empty()) {
    EXPECT_EQ(records.records(), c.records);
  } else {
    ASSERT_EQ(records.records().size(), 1u);
    const log::Record failed = records.records()[0];
    EXPECT_EQ(failed.level, log::Level::error);
    EXPECT_EQ(failed.target, "vorlane_tallisk::lib::util");
    EXPECT_THAT(failed.text, StartsWith(c.failed_record_start));
    // Being longer than the prefix shows that the client's error text follows it.
    EXPECT_GT(failed.text.size(), c.failed_record_start.size());
  }
  // Nothing of its own on the console or in the page.
  EXPECT_EQ(log.err(), "");
  // A deletion shows and prints nothing: the outcome reaches only the log records.
  EXPECT_THAT(log.out(), Not(HasSubstr("fetch_del")));
  EXPECT_THAT(page_actions(), IsEmpty());
}

constexpr const char* target = "vorlane_tallisk::lib::util";

// A default answer gives an info record; a non-zero code gives an error record with the message as
// `Some("…")`, or `None` when it is missing; an unreachable service gives the failed-call record.
INSTANTIATE_TEST_SUITE_P(
    Tasks, Deletion,
    ::testing::Values(
        DeleteCase{"unknown_to_the_service", [](ProjectEntries&) {}, std::nullopt, {}, ""},
        DeleteCase{"uploaded_and_deleted",
                   [](ProjectEntries& r) { r.is_uploaded = true; },
                   std::nullopt,
                   {{log::Level::info, target,
                     "fetch_del successful for SUB_9: Some(\"Submission deleted\")"}},
                   ""},
        DeleteCase{
            "marked_and_refused",
            [](ProjectEntries& r) { r.is_marked = true; },
            ScriptedAnswer{.body = R"({"code":4,"message":"Not yours"})"},
            {{log::Level::error, target,
              "Failed to parse JSON response from fetch_del for SUB_9: Some(\"Not yours\")"}},
            ""},
        DeleteCase{"name_saved_and_refused_without_message",
                   [](ProjectEntries& r) { r.is_name_saved = true; },
                   ScriptedAnswer{.body = R"({"code":4})"},
                   {{log::Level::error, target,
                     "Failed to parse JSON response from fetch_del for SUB_9: None"}},
                   ""},
        DeleteCase{"service_unreachable",
                   [](ProjectEntries& r) { r.is_uploaded = true; },
                   ScriptedAnswer{.status = 503},
                   {},
                   "API call fetch_del failed for SUB_9: "}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// A sid may come from a project file and the message is the service's: the records show their
// control characters, and those that reorder or break a line, as escapes.
struct DeleteTextCase {
  const char* name;
  // The body uses TEXT as the place where the control text goes.
  std::optional<ScriptedAnswer> answer;  // its message: the control text
  // SHOWN stands where the sid's control text appears in its escaped form.
  std::string record_start;              // the sid's place: the control text as shown
};

class DeletionTexts : public Tasks, public ::testing::WithParamInterface<DeleteTextCase> {};

TEST_P(DeletionTexts, TheRecordsShowTheSidAndTheServicesTextAsText) {
  const DeleteTextCase& c = GetParam();
  // Runs every control text through the same deletion, with its own records capture each time.
  for (const text::testing::ControlText& control : text::testing::control_texts) {
    SCOPED_TRACE(control.what);
    const std::string sid = "SUB_" + std::string(control.text);
    if (c.answer) {
      ScriptedAnswer answer = *c.answer;
      if (answer.body) {
        // The control text is put in as a JSON string, so the body stays valid JSON. In
        // unreadable_reply this makes the code a string, so the reply cannot be read as the case
        // expects.
        answer.body = text::replace_all(*answer.body, "TEXT",
                                        nlohmann::json(std::string(control.text)).dump());
      }
      service.set_answer(endpoint::remove_submission, answer);
    }
    log::RecordCapture records;
    cells_.entries.set({with(row("ATT_1", sid), [](ProjectEntries& r) { r.is_uploaded = true; })});
    start([this, sid] { return delete_task(sid, cells_.entries); });
    ASSERT_TRUE(run_until([&] { return rows().empty(); }));

    ASSERT_EQ(records.records().size(), 1u);
    const std::string record = records.records()[0].text;
    // The record must show the sid's control text in its escaped form.
    EXPECT_THAT(record, StartsWith(text::replace_all(c.record_start, "SHOWN", control.shown)));
    // If escaping changes nothing, the record holds no raw control character.
    EXPECT_EQ(record, text::escape_controls(record)) << "a character the line would act on";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, DeletionTexts,
    ::testing::Values(
        DeleteTextCase{"deleted", ScriptedAnswer{.body = R"({"code":0,"message":TEXT})"},
                       "fetch_del successful for SUB_SHOWN: Some(\""},
        DeleteTextCase{"refused", ScriptedAnswer{.body = R"({"code":4,"message":TEXT})"},
                       "Failed to parse JSON response from fetch_del for SUB_SHOWN: Some(\""},
        DeleteTextCase{"unreadable_reply", ScriptedAnswer{.body = R"({"code":TEXT})"},
                       "API call fetch_del failed for SUB_SHOWN: "},
        DeleteTextCase{"service_unreachable", ScriptedAnswer{.status = 503},
                       "API call fetch_del failed for SUB_SHOWN: "}),
    [](const ::testing::TestParamInfo<DeleteTextCase>& info) {
      return std::string(info.param.name);
    });

// Only exact matches are removed: "S" is a prefix of "S1" yet removes nothing.
TEST(RemoveEntryBySid, KeepsTheOtherRowsInOrder) {
  const Entries rows{row("A", "S1"), row("B", "S2"), row("C", "S1"), row("D", "S3")};
  EXPECT_EQ(remove_entry_by_sid(rows, "S1"), (Entries{row("B", "S2"), row("D", "S3")}));
  EXPECT_EQ(remove_entry_by_sid(rows, "S"), rows);
}

// --- Name saving ------------------------------------------------------------------------------

struct SaveCase {
  const char* name;
  std::optional<ScriptedAnswer> answer;
  // Whole snippets are compared here, not matchers.
  std::vector<std::string> actions;
  std::string err_start;
  bool renamed;
};

class NameSaving : public Tasks, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(NameSaving, TellsTheOutcomeAndRenamesOnlyOnSuccess) {
  const SaveCase& c = GetParam();
  if (c.answer) service.set_answer(endpoint::save_name, *c.answer);
  const Entries before{
      with(row("ATT_1", "SUB_7"), [](ProjectEntries& r) { r.name = "Old"; }),
      with(row("ATT_2", "SUB_8"), [](ProjectEntries& r) { r.name = "Other"; }),
      with(row("ATT_3", "SUB_7"), [](ProjectEntries& r) { r.is_name_saved = true; })};
  cells_.entries.set(before);
  // The name's apostrophe tests that it reaches the request body as it was given.
  start([this] { return save_name_task("SUB_7", "Ann O'Neil", cells_.entries); });
  // Each case leaves a sign: a notice on the page or an error on standard error. run_pending then
  // lets the remaining work finish before the checks.
  ASSERT_TRUE(run_until([&] { return !host.runs.empty() || !log.err().empty(); }));
  async::testing::run_pending();

  EXPECT_EQ(page_actions(), c.actions);
  if (c.err_start.empty()) {
    EXPECT_EQ(log.err(), "");
  } else {
    EXPECT_THAT(log.err(), StartsWith(c.err_start));
  }
  Entries after = before;
  // Only the two SUB_7 rows take the new name. The expected rows differ from before only in
  // `name`.
  if (c.renamed) {
    after[0].name = "Ann O'Neil";
    after[2].name = "Ann O'Neil";
  }
  EXPECT_EQ(rows(), after);
  const standin::RecordedRequest request = service.requests_to(endpoint::save_name).at(0);
  EXPECT_EQ(request.header("x-api-key"), "KEY-TASKS");
  EXPECT_THAT(request.body, HasSubstr("Ann O'Neil"));
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, NameSaving,
    ::testing::Values(
        SaveCase{"saved", std::nullopt, {notice("success", "Name saved and synced")}, "", true},
        SaveCase{"request_fails", ScriptedAnswer{.status = 500}, {}, "fetch_save error: ", false},
        SaveCase{"rejected",
                 ScriptedAnswer{.body = R"({"code":5,"message":"Name <too> long"})"},
                 {notice("warning", "Name &lt;too&gt; long")},
                 "",
                 false},
        SaveCase{"rejected_without_message",
                 ScriptedAnswer{.body = R"({"code":5})"},
                 {notice("warning", "")},
                 "",
                 false}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// --- Each call of each task under each kind of fault -------------------------------------------

TEST_F(Tasks, EachFaultOfEachCallEndsTheTaskAsItsFailureDoes) {
  const standin::Endpoint feedback = endpoint::feedback("AB12");
  // Every fault kind runs against each call of each task in turn. Its `error_start` is how the
  // error text is expected to begin.
  for (const standin::AnswerFault& kind : standin::answer_faults()) {
    SCOPED_TRACE(kind.name);
    const std::string error(kind.error_start);
    // Clears page runs and log output, then sets the fault on only the given endpoint.
    const auto arm = [&](const standin::Endpoint& to) {
      host.runs.clear();
      log.clear();
      standin::arm_fault(service, kind.fault, {to});
    };
    // The first row is uploaded, so the deletion below asks the service.
    const Entries before{
        with(row("ATT_1", "SUB_ab12"), [](ProjectEntries& r) { r.is_uploaded = true; }),
        row("ATT_2", "SUB_OTHER")};

    for (const standin::Endpoint* faulted : {&endpoint::mark, &endpoint::check}) {
      SCOPED_TRACE(faulted->path);
      cells_.entries.set(before);
      arm(*faulted);
      mark("SUB_ab12");
      const bool polled = faulted == &endpoint::check;
      std::vector<Matcher<std::string>> actions{disabled("SUB_ab12"), waiting_notice,
                                                enabled("SUB_ab12")};
      if (polled) {
        // The error notice goes just before the final enabling, at `end() - 1`.
        actions.insert(
            actions.end() - 1,
            StartsWith(" notify('error','top','right', \"Network error during polling: " + error));
      }
      EXPECT_THAT(page_actions(), ::testing::ElementsAreArray(actions));
      EXPECT_THAT(log.err(),
                  StartsWith((polled ? "fetch_poll error: " : "fetch_mark error: ") + error));
      // A fault at mark or check leaves the rows untouched.
      EXPECT_EQ(rows(), before);
    }

    // The feedback's status is not looked at: only a dropped connection fails its fetch.
    cells_.entries.set(before);
    arm(feedback);
    mark("SUB_ab12");
    // Only a dropped connection fails the feedback fetch. For any other fault, the body the fault
    // answer carries is taken as the document.
    const bool dropped = kind.fault == standin::Fault::dropped_connection;
    Entries fetched = before;
    if (dropped) {
      EXPECT_THAT(page_actions(),
                  ElementsAre(disabled("SUB_ab12"), waiting_notice, closed, enabled("SUB_ab12")));
      EXPECT_THAT(log.err(), StartsWith("fetch_feedback error: " + error));
    } else {
      fetched[0].data = *standin::fault_answer(kind.fault, feedback).body;
      // Index 3 comes after disabling, the waiting notice and the closing.
      EXPECT_EQ(page_actions().at(3), notice("success", "Submission Marked and feedback synced"));
    }
    EXPECT_EQ(rows(), fetched);

    cells_.entries.set(before);
    arm(endpoint::save_name);
    start([this] { return save_name_task("SUB_ab12", "Ann", cells_.entries); });
    ASSERT_TRUE(run_until([&] { return !log.err().empty(); }));
    async::testing::run_pending();
    EXPECT_THAT(log.err(), StartsWith("fetch_save error: " + error));
    EXPECT_THAT(page_actions(), IsEmpty());
    EXPECT_EQ(rows(), before);

    // The rows are still `before`, since the failed save left them unchanged.
    arm(endpoint::remove_submission);
    log::RecordCapture records;
    start([this] { return delete_task("SUB_ab12", cells_.entries); });
    // The rows with the sid are removed even though the call failed.
    ASSERT_TRUE(run_until([&] { return rows().size() == 1; }));
    EXPECT_EQ(rows(), Entries{before[1]});
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_THAT(records.records()[0].text, StartsWith("API call fetch_del failed for SUB_ab12: "));
    EXPECT_EQ(log.err(), "");
    EXPECT_THAT(page_actions(), IsEmpty());

    // Clears every scripted answer so the next fault kind starts afresh.
    for (const standin::Endpoint& to : {endpoint::mark, endpoint::check, feedback,
                                        endpoint::save_name, endpoint::remove_submission}) {
      service.set_answers(to, {});
    }
  }
}

// --- Tasks side by side -----------------------------------------------------------------------

// Two tasks wait on the service at once; the service answers them in the chosen order.
class SideBySide : public Tasks, public ::testing::WithParamInterface<bool> {};

TEST_P(SideBySide, TwoTasksOnTheSameRowsKeepEachOthersChanges) {
  const bool save_answered_first = GetParam();
  // Both answers are held, so the two tasks wait on the service at the same time.
  service.set_answer(endpoint::save_name, {.held_until = "save"});
  service.set_answer(endpoint::remove_submission, {.held_until = "delete"});
  cells_.entries.set({with(row("ATT_1", "SUB_A"), [](ProjectEntries& r) { r.name = "Old"; }),
                      with(row("ATT_2", "SUB_B"), [](ProjectEntries& r) { r.is_uploaded = true; }),
                      row("ATT_3", "SUB_C")});
  start([this] { return save_name_task("SUB_A", "Ann", cells_.entries); });
  // The save must be parked before the deletion starts, so both are in flight together.
  ASSERT_TRUE(arrived(endpoint::save_name));
  start([this] { return delete_task("SUB_B", cells_.entries); });
  ASSERT_TRUE(arrived(endpoint::remove_submission));

  const auto saved = [&] { return !rows().empty() && rows()[0].name == "Ann"; };
  const auto deleted = [&] { return rows().size() == 2; };
  if (save_answered_first) {
    service.release("save");
    ASSERT_TRUE(run_until(saved));
    service.release("delete");
    ASSERT_TRUE(run_until(deleted));
  } else {
    service.release("delete");
    ASSERT_TRUE(run_until(deleted));
    service.release("save");
    ASSERT_TRUE(run_until(saved));
  }
  // Whichever answer comes first, both changes survive: neither task writes back rows from before
  // the other's change.
  EXPECT_EQ(rows(), (Entries{with(row("ATT_1", "SUB_A"), [](ProjectEntries& r) { r.name = "Ann"; }),
                             row("ATT_3", "SUB_C")}));
}

TEST_P(SideBySide, TwoMarkingsOfDifferentRowsBothSync) {
  const bool first_answered_first = GetParam();
  // Both feedback fetches are held, so the two markings wait together.
  service.set_answer(endpoint::feedback("A1"), {.body = feedback_body("A1"), .held_until = "a"});
  service.set_answer(endpoint::feedback("B2"), {.body = feedback_body("B2"), .held_until = "b"});
  cells_.entries.set({row("ATT_1", "SUB_a1"), row("ATT_2", "SUB_b2")});
  start([this] { return manual_mark_task("SUB_a1", cells_.entries); });
  ASSERT_TRUE(arrived(endpoint::feedback("A1")));
  start([this] { return manual_mark_task("SUB_b2", cells_.entries); });
  ASSERT_TRUE(arrived(endpoint::feedback("B2")));

  service.release(first_answered_first ? "a" : "b");
  ASSERT_TRUE(
      run_until([&] { return page_did(enabled(first_answered_first ? "SUB_a1" : "SUB_b2")); }));
  // The first to end stops the timer that both share.
  EXPECT_FALSE(cells_.timer.peek().value);
  service.release(first_answered_first ? "b" : "a");
  ASSERT_TRUE(
      run_until([&] { return page_did(enabled(first_answered_first ? "SUB_b2" : "SUB_a1")); }));
  EXPECT_EQ(
      rows(),
      (Entries{
          with(row("ATT_1", "SUB_a1"), [](ProjectEntries& r) { r.data = feedback_body("A1"); }),
          with(row("ATT_2", "SUB_b2"), [](ProjectEntries& r) { r.data = feedback_body("B2"); })}));
}

INSTANTIATE_TEST_SUITE_P(Tasks, SideBySide, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "first_answered_first"
                                                         : "second_answered_first");
                         });

TEST_F(Tasks, AMarkingCopiesTheRowsWhenItChangesThemNotWhenItStarts) {
  service.set_answer(endpoint::feedback("A1"),
                     {.body = feedback_body("A1"), .held_until = "feedback"});
  cells_.entries.set({row("ATT_1", "SUB_a1")});
  start([this] { return manual_mark_task("SUB_a1", cells_.entries); });
  ASSERT_TRUE(arrived(endpoint::feedback("A1")));
  // A batch loop changes the rows meanwhile.
  Entries changed = rows();
  changed[0].is_uploaded = true;
  changed.push_back(row("ATT_2", "SUB_new"));
  cells_.entries.set(changed);
  service.release("feedback");
  ASSERT_TRUE(run_until([&] { return page_did(enabled("SUB_a1")); }));
  changed[0].data = feedback_body("A1");
  // The batch changes remain and the feedback is added on top: the marking changed the rows as
  // they were when its answer came.
  EXPECT_EQ(rows(), changed);
}

}  // namespace
}  // namespace tallisk::workspace
