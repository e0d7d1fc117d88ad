#include "view/workspace/row_actions.hpp"

#include "bridge/bridge_script.hpp"
#include "bridge/listener.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/text/utf8.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/notices.hpp"
#include "store/testing/recorded_notices.hpp"
#include "tests/standin/standin.hpp"
#include "view/workspace/row_actions.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include "view/workspace/testing/table_rows.hpp"

namespace tallisk::workspace::testing {
namespace {

using async::testing::run_until;
using standin::StandinService;
using store::testing::Notice;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

class RowActions : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    fakes.provide<window::ScriptHost*>(&host);
  }

  TestPage open() {
    return TestPage(fakes.around([this] {
      // Notices go into the fixture's vector, so each test can assert on exactly which ones
      // appeared.
      ui::provide_context(store::testing::recorded_notices(notices));
      return entry_table(entries);
    }));
  }

  // The row counts as known to the service and has score 3 and data "{}". Sync tests can therefore
  // see both fields overwritten.
  static ProjectEntries marked(std::string id, std::string sid) {
    ProjectEntries e = entry(std::move(id), std::move(sid),
                             {.is_uploaded = true, .is_marked = true, .is_name_saved = true});
    e.score = 3;
    e.data = "{}";
    return e;
  }

  ui::testing::Provided fakes;
  StandinService service;
  log::LogCapture log;
  window::testing::FakeScriptHost host;
  EntriesCell entries{Entries{}};
  std::vector<Notice> notices;
};

TEST_F(RowActions, ConfirmationsCarryTheSidAsAScriptStringLiteral) {
  const std::string sid = "SUB_" + hostile;
  // This is the expected text of the sid once escaped for a single-quoted script string, with its
  // quote and backslash escaped.
  const std::string literal = "SUB_a\\'b\"c`d${e}\\\\f</script><b>g";
  entries.set({marked("ATT_1", sid)});
  const std::pair<const char*, std::string> cases[] = {
      {"Save and Finalized Name/ID", " askSave('" + literal + "'); "},
      {"Remove this Entry", " askDeleteLocal('" + literal + "'); "},
      {"Manual marking again", " askManual('" + literal + "'); "},
  };
  auto page = open();
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    page.click(std::string("button[title=") + cases[n].first + "]");
    // Each click spawns a task, so the test waits for the nth run instead of reading it at once.
    ASSERT_TRUE(run_until([&] { return host.runs.size() == n + 1; }));
    EXPECT_EQ(host.runs[n]->script, bridge::build_bridge_script() + cases[n].second)
        << cases[n].first;
  }
  // Confirmations go through listener runs only, so no one-shot page script fires.
  EXPECT_THAT(host.fired, IsEmpty());
}

// Deleting a row ends its component; the dialog it opened and the answer's task are the page's.
TEST_F(RowActions, ARowsDialogOutlivesTheRowWhileThePageLives) {
  std::vector<std::string> answers;
  // Each page answer's text is recorded, so the test can see an answer arrive after its row is
  // gone.
  fakes.provide<bridge::IpcHandler>(
      [&answers](const bridge::PageMessage& message, const ui::Owner&) {
        answers.push_back(message.text);
      });
  entries.set({marked("ATT_1", "SUB_1"), marked("ATT_2", "SUB_2")});
  const ui::Signal<bool> page_shown{true};
  TestPage page(fakes.around([this, page_shown] {
    return ui::div(ui::when(page_shown.read(), ui::component([this] {
                              // The WorkspacePage context makes spawn_for_page place the task
                              // under this component, which sits above the rows.
                              ui::provide_context(WorkspacePage{ui::Owner::current()});
                              return entry_table(entries);
                            })));
  }));
  page.click("button[title=Remove this Entry]");
  ASSERT_TRUE(run_until([&] { return host.runs.size() == 1; }));

  // Removing SUB_1's row and re-rendering must leave its dialog run open.
  entries.set({marked("ATT_2", "SUB_2")});
  page.flush();
  EXPECT_FALSE(host.runs[0]->released);
  // The answer still reaches the handler after its row is gone.
  host.runs[0]->send(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_1"}})");
  ASSERT_TRUE(run_until([&] { return answers.size() == 1; }));

  // Hiding the whole page ends its owner, and only then is the run released.
  page_shown.set(false);
  page.flush();
  EXPECT_TRUE(host.runs[0]->released);
}

TEST_F(RowActions, ViewFeedbackOpensTheFeedbackPageInANewWindow) {
  // The expected paths follow the sid through feedback_id and path escaping. Quotes, backslashes,
  // slashes, '?', '=' and '#' are percent-encoded within one segment, and a sid in lower case
  // gives an empty segment.
  const std::pair<std::string, std::string> cases[] = {
      {"SUB_abc", "/feedback/ABC"},
      {"SUB_x'y\\z", "/feedback/X%27Y%5CZ"},
      {"SUB_../../api/x?y=1#z", "/feedback/..%2F..%2FAPI%2FX%3FY%3D1%23Z"},
      {"sub_abc", "/feedback/"},
  };
  for (const auto& [sid, address] : cases) {
    host.fired.clear();
    entries.set({marked("ATT_1", sid)});
    auto page = open();
    page.click("button[title=View feedback]");
    // The base is the service origin itself, not the /api address.
    EXPECT_THAT(host.fired,
                ElementsAre(" window.open('" + service.origin() + address + "','_blank'); "))
        << sid;
  }
}

TEST_F(RowActions, AFileThatCannotBeOpenedIsReportedOnStandardError) {
  entries.set({entry("ATT_1", "SUB_1", {}, "/no/such/folder/essay.pdf")});
  auto page = open();
  page.click("div.text-truncate a");
  // The error text is quoted, so the line goes on with a double quote, and no notice is raised.
  EXPECT_THAT(log.err(), StartsWith("Failed to open file '/no/such/folder/essay.pdf': \""));
  EXPECT_THAT(notices, IsEmpty());
}

// Holds a feedback body and the score that sync must derive from it.
struct ScoreCase {
  const char* body;
  std::int64_t score;
};

TEST_F(RowActions, SyncStoresTheFeedbackAsFetchedAndItsWholeTotalScore) {
  // Each of these gives 0: a fraction, a string, a missing key, one above the int64 maximum, a
  // non-object overall and a non-object body. The maximum itself and a negative integer pass
  // through unchanged.
  const ScoreCase cases[] = {
      {R"({"overall": {"total_score": 42}})", 42},
      {R"({"overall":{"total_score":41.5}})", 0},
      {R"({"overall":{"total_score":"42"}})", 0},
      {R"({"overall":{"raw_total":"10/15"}})", 0},
      {R"({"overall":{"total_score":9223372036854775808}})", 0},
      {R"({"overall":{"total_score":9223372036854775807}})",
       std::numeric_limits<std::int64_t>::max()},
      {R"({"overall":{"total_score":-7}})", -7},
      {R"({"overall":[42]})", 0},
      {R"([1, 2])", 0},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.body);
    notices.clear();
    service.set_answer(endpoint::feedback("ABC"), {.body = c.body});
    ProjectEntries other = marked("ATT_9", "SUB_OTHER");
    // Rows 0 and 2 share the sid and must both change. The middle row has another sid and must
    // stay equal to its copy.
    entries.set({marked("ATT_1", "SUB_abc"), other, marked("ATT_2", "SUB_abc")});
    auto page = open();
    page.click("button[title=Sync feedback data with Server]");
    ASSERT_TRUE(run_until([&] { return !notices.empty(); }));

    EXPECT_THAT(notices, ElementsAre(Notice{"success", "Entry data synced from server"}));
    const Entries& rows = entries.peek();
    for (std::size_t n : {std::size_t{0}, std::size_t{2}}) {
      EXPECT_EQ(rows[n].score, c.score);
      // The data holds the body exactly as fetched, spacing included, even when the score falls to
      // 0.
      EXPECT_EQ(rows[n].data, c.body);
      EXPECT_EQ(rows[n].name, "Ann Lee");
      EXPECT_TRUE(rows[n].is_marked);
    }
    EXPECT_EQ(rows[1], other);
  }
}

// The success notice says a row took the feedback: a sync whose rows went while its fetch ran,
// or that never had one, ends without it.
TEST_F(RowActions, ASyncThatChangesNoRowShowsNoSuccess) {
  const ProjectEntries other = marked("ATT_9", "SUB_OTHER");
  const std::string body = R"({"overall":{"total_score":7}})";
  struct Case {
    const char* name;
    Entries rows;
    bool deleted_while_fetching;
    bool synced;
  };
  const Case cases[] = {
      {"the row kept", {marked("ATT_1", "SUB_abc"), other}, false, true},
      {"the row deleted while its fetch ran", {marked("ATT_1", "SUB_abc"), other}, true, false},
      {"no row with the sid", {other}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    // The answer is held under the case's name until it is released, so a row can be removed while
    // the fetch is in flight.
    service.set_answer(endpoint::feedback("ABC"), {.body = body, .held_until = c.name});
    const std::size_t fetches = service.requests_to(endpoint::feedback("ABC")).size();
    entries.set(c.rows);
    bool ended = false;
    TestPage page(fakes.around([&] {
      ui::provide_context(store::testing::recorded_notices(notices));
      // A bare button runs sync_entry_task directly, without a row, so the test can tell when the
      // task has ended.
      return ui::button("sync").id("sync").on_click([&] {
        ui::spawn([&]() -> asio::awaitable<void> {
          co_await sync_entry_task("SUB_abc", entries);
          ended = true;
        });
      });
    }));
    page.click("#sync");
    ASSERT_TRUE(run_until(
        [&] { return service.requests_to(endpoint::feedback("ABC")).size() == fetches + 1; }));
    // The removal falls after the request was seen and before the answer is released.
    if (c.deleted_while_fetching) remove_rows_with_sid(entries, "SUB_abc");
    service.release(c.name);
    ASSERT_TRUE(run_until([&] { return ended; }));

    Entries after = c.deleted_while_fetching ? Entries{other} : c.rows;
    if (c.synced) {
      after[0].score = 7;
      after[0].data = body;
      EXPECT_THAT(notices, ElementsAre(Notice{"success", "Entry data synced from server"}));
    } else {
      EXPECT_THAT(notices, IsEmpty());
    }
    EXPECT_EQ(entries.peek(), after);
    // None of the three cases logs an error, including the one with no row.
    EXPECT_EQ(log.err(), "");
  }
}

TEST_F(RowActions, FeedbackThatCannotBeHadLeavesTheRowsAndShowsNothing) {
  const Entries before{marked("ATT_1", "SUB_abc")};
  struct Failure {
    const char* name;
    standin::ScriptedAnswer answer;
    const char* line;
  };
  // A body cut off midway fails the fetch itself. A 502 status with HTML gets past the fetch and
  // fails at JSON parsing instead.
  const Failure cases[] = {
      {"connection dropped",
       {.body = R"({"overall":{"total_score":4}})", .drop_mid_body = true},
       "fetch_feedback error: "},
      {"not JSON",
       {.status = 502, .body = "<html>Bad gateway</html>"},
       "Failed to parse JSON into dynamic value: "},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    service.set_answer(endpoint::feedback("ABC"), c.answer);
    entries.set(before);
    auto page = open();
    page.click("button[title=Sync feedback data with Server]");
    ASSERT_TRUE(run_until([&] { return !log.err().empty(); }));
    // The page is flushed so that any row change would show before the rows are compared.
    page.flush();
    EXPECT_THAT(log.err(), StartsWith(c.line));
    EXPECT_EQ(entries.peek(), before);
    EXPECT_THAT(notices, IsEmpty());
  }
}

}  // namespace
}  // namespace tallisk::workspace::testing
