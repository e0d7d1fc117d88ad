#include "view/workspace/entry_table.hpp"

#include "bridge/bridge_script.hpp"
#include "bridge/fake_script_host.hpp"
#include "bridge/listener.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/text/utf8.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "service/addresses.hpp"
#include "store/notices.hpp"
#include "store/testing/recorded_notices.hpp"
#include "tests/service/standin.hpp"
#include "view/workspace/row_actions.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using async::testing::run_until;
using standin::StandinService;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ui::testing::FakeNode;
using ui::testing::TestPage;
using store::testing::Notice;
namespace endpoint = standin::endpoint;

// Script text that no quoting, template or HTML context may let out.
const std::string hostile = "a'b\"c`d${e}\\f</script><b>g";

struct Flags {
  bool is_processing = false;
  bool is_new = false;
  bool is_uploaded = false;
  bool is_marked = false;
  bool is_name_saved = false;
  bool is_auto_name = false;
};

ProjectEntries entry(std::string id, std::string sid, Flags flags = {}, std::string path = "/docs/ann.pdf",
                     std::string name = "Ann Lee") {
  ProjectEntries e;
  e.id = std::move(id);
  e.sid = std::move(sid);
  e.is_processing = flags.is_processing;
  e.is_new = flags.is_new;
  e.is_uploaded = flags.is_uploaded;
  e.is_marked = flags.is_marked;
  e.is_name_saved = flags.is_name_saved;
  e.is_auto_name = flags.is_auto_name;
  e.path = std::move(path);
  e.name = std::move(name);
  return e;
}

TestPage table_page(EntriesCell entries) {
  return TestPage([entries] { return entry_table(entries.read(), entries); });
}

std::vector<std::string> image_titles(FakeNode& row) {
  std::vector<std::string> titles;
  for (FakeNode* cell : row.children) {
    for (FakeNode* child : cell->children) {
      if (child->tag == "img") titles.push_back(*child->attr("title"));
    }
  }
  return titles;
}

std::vector<bool> disabled_buttons(TestPage& page) {
  std::vector<bool> disabled;
  for (FakeNode* button : page.dom().find_all("tbody tr .btn-group button")) {
    disabled.push_back(button->attr("disabled") != nullptr);
  }
  return disabled;
}

struct RowCase {
  const char* name;
  Flags flags;
  std::vector<std::string> images;
  // Save, Remove, View, Manual, Sync.
  std::vector<bool> disabled;
  bool name_input;
};

TEST(EntryRow, ShowsTheRowsStateItsActionsAndItsName) {
  
  const RowCase cases[] = {
      {"fresh", {.is_new = true}, {"New File"}, {false, false, true, true, true}, false},
      {"uploaded, named by the service", {.is_uploaded = true, .is_auto_name = true}, {"Uploaded File"},
       {false, false, true, true, true}, false},
      {"named by the service only", {.is_auto_name = true}, {}, {true, false, true, true, true}, false},
      {"uploaded, name to correct", {.is_uploaded = true}, {"Uploaded File"}, {false, false, true, true, true}, true},
      {"name identified", {.is_name_saved = true}, {"Name Identified File"}, {false, false, true, true, true}, true},
      {"marked and named", {.is_uploaded = true, .is_marked = true, .is_name_saved = true},
       {"Uploaded File", "Marked Submission"}, {false, false, false, false, false}, true},
      {"marked without a saved name", {.is_marked = true}, {}, {false, false, false, false, false}, false},
      {"new, uploaded and identified", {.is_new = true, .is_uploaded = true, .is_name_saved = true},
       {"New File", "Uploaded File", "Name Identified File"}, {false, false, true, true, true}, true},
      {"named automatically after identification", {.is_name_saved = true, .is_auto_name = true},
       {"Name Identified File"}, {true, false, true, true, true}, false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectEntries row = entry("ATT_1", "SUB_1", c.flags);
    EntriesCell entries(Entries{row});
    auto page = table_page(entries);

    FakeNode& tr = page.find("tbody tr");
    EXPECT_EQ(tr.attr("class"), nullptr);
    EXPECT_EQ(*tr.children.at(0)->attr("class"), row.is_new ? "text-end bg-warning" : "text-end ");
    EXPECT_EQ(tr.children.at(0)->text_content(), "1");
    EXPECT_THAT(image_titles(tr), ElementsAreArray(c.images));
    EXPECT_THAT(disabled_buttons(page), ElementsAreArray(c.disabled));
    EXPECT_EQ(page.exists("input#name_SUB_1"), c.name_input);
    if (c.name_input) {
      EXPECT_EQ(page.value("#name_SUB_1"), "Ann Lee");
      EXPECT_EQ(*page.attr("#name_SUB_1", "class"), "form-control");
    } else {
      EXPECT_EQ(tr.children.at(3)->text_content(), "Ann Lee");
    }
  }
}

TEST(EntryRow, TheTableHasItsHeadAndEachRowItsImagesButtonsAndPosition) {
  EntriesCell entries(Entries{
      entry("ATT_1", "SUB_1", {.is_processing = true}),
      entry("ATT_2", "SUB_2", {.is_new = true, .is_uploaded = true, .is_marked = true, .is_name_saved = true})});
  auto page = table_page(entries);
  EXPECT_EQ(*page.attr("table", "class"), "table table-striped table-hover");
  std::vector<std::string> heads;
  for (FakeNode* th : page.dom().find_all("thead tr.table-dark th.text-center")) heads.push_back(th->text_content());
  EXPECT_THAT(heads, ElementsAre("#", "STATUS", "ACTION", "NAME/ID", "PATH"));

  const auto rows = page.dom().find_all("tbody tr");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0]->attr("class"), "table-danger");
  EXPECT_EQ(rows[1]->children.at(0)->text_content(), "2");
  EXPECT_EQ(*page.attr("img[title=Marked Submission]", "src"), assets::asset_url(assets::marked_gif));
  EXPECT_EQ(*page.attr("img[title=New File]", "src"), assets::asset_url(assets::note_gif));
  EXPECT_EQ(*page.attr("img[title=Uploaded File]", "src"), assets::asset_url(assets::submit_gif));
  EXPECT_EQ(*page.attr("img[title=New File]", "style"), "width: 32px; height: auto;");
  EXPECT_EQ(*page.attr("#bname_SUB_2", "title"), "Save and Finalized Name/ID");
  EXPECT_EQ(*page.attr("#bmanual_SUB_2", "title"), "Manual marking again");
  EXPECT_EQ(*page.attr("#bmanual_SUB_2 i", "class"), "fa-solid fa-angles-up");
  EXPECT_EQ(*page.attr("tbody tr td[style=min-width: 250px] input", "id"), "name_SUB_2");

  entries.update([](Entries& all) { all[0].is_processing = false; });
  page.flush();
  EXPECT_EQ(page.dom().find_all("tbody tr")[0]->attr("class"), nullptr);
}

TEST(EntryRow, ThePathCellShowsTheFileNameAndTheWholePathAsTitle) {
  const std::pair<std::string, const char*> cases[] = {
      {"/docs/class 9/essay.pdf", "essay.pdf"}, {"", "Unknown File"},         {"/", "Unknown File"},
      {"/docs/..", "Unknown File"},             {"/docs/\xff.pdf", "Unknown File"}, {"notes.txt", "notes.txt"},
  };
  for (const auto& [path, shown] : cases) {
    EntriesCell entries(Entries{entry("ATT_1", "SUB_1", {}, path)});
    auto page = table_page(entries);
    FakeNode& box = page.find("div.text-truncate.col-10");
    EXPECT_EQ(page.text("div.text-truncate a.text-decoration-underline"), shown) << path;
    if (text::is_valid_utf8(path)) {
      EXPECT_EQ(*box.attr("title"), path);
    }
    EXPECT_EQ(*page.attr("div.text-truncate a", "style"), "cursor:pointer");
  }
}

TEST(EntryRow, TextsThatLookLikeMarkupOrScriptStayText) {
  EntriesCell entries(Entries{entry("ATT_1", "SUB_1", {.is_uploaded = true}, "/d/" + hostile, hostile),
                              entry("ATT_2", "SUB_2", {}, hostile, hostile)});
  auto page = table_page(entries);
  EXPECT_EQ(page.value("#name_SUB_1"), hostile);
  EXPECT_EQ(page.dom().find_all("tbody tr")[1]->children.at(3)->text_content(), hostile);
  // The slash of "</script>" ends the path's last component.
  EXPECT_EQ(page.dom().find_all("div.text-truncate a")[0]->text_content(), "script><b>g");
  EXPECT_EQ(*page.dom().find_all("div.text-truncate")[0]->attr("title"), "/d/" + hostile);
  EXPECT_EQ(page.count("b"), 0u);
  EXPECT_THAT(page.html(), Not(HasSubstr("</script>")));
}

TEST(EntryRow, OneChangedEntryEditsOnlyItsRowInThePage) {
  EntriesCell entries(Entries{entry("ATT_1", "SUB_1", {}, "/a.pdf", "Ann"), entry("ATT_2", "SUB_2", {}, "/b.pdf", "Bo"),
                              entry("ATT_3", "SUB_3", {}, "/c.pdf", "Cy")});
  auto page = table_page(entries);
  page.clear_edits();
  entries.update([](Entries& all) { all[1].name = "Bea"; });
  page.flush();
  ASSERT_EQ(page.edits().size(), 1u);
  EXPECT_EQ(page.edits()[0].text, "Bea");
}

// --- Row actions ------------------------------------------------------------------------------

class RowActions : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    fakes.provide<window::ScriptHost*>(&host);
  }

  TestPage open() {
    return TestPage(fakes.around([this] {
      ui::provide_context(store::testing::recorded_notices(notices));
      return entry_table(entries.read(), entries);
    }));
  }

  static ProjectEntries marked(std::string id, std::string sid) {
    ProjectEntries e =
        entry(std::move(id), std::move(sid), {.is_uploaded = true, .is_marked = true, .is_name_saved = true});
    e.score = 3;
    e.data = "{}";
    return e;
  }

  ui::testing::Provided fakes;
  StandinService service;
  log::LogCapture log;
  bridge::testing::FakeScriptHost host;
  EntriesCell entries{Entries{}};
  std::vector<Notice> notices;
};

TEST_F(RowActions, ConfirmationsCarryTheSidAsAScriptStringLiteral) {
  const std::string sid = "SUB_" + hostile;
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
    ASSERT_TRUE(run_until([&] { return host.runs.size() == n + 1; }));
    EXPECT_EQ(host.runs[n]->script, bridge::build_bridge_script() + cases[n].second) << cases[n].first;
  }
  EXPECT_THAT(host.fired, IsEmpty());
}

// Deleting a row ends its component; the dialog it opened and the answer's task are the page's.
TEST_F(RowActions, ARowsDialogOutlivesTheRowWhileThePageLives) {
  std::vector<std::string> answers;
  fakes.provide<bridge::IpcHandler>(
      [&answers](std::string_view text, const ui::Owner&) { answers.emplace_back(text); });
  entries.set({marked("ATT_1", "SUB_1"), marked("ATT_2", "SUB_2")});
  const ui::Signal<bool> page_shown{true};
  TestPage page(fakes.around([this, page_shown] {
    return ui::div(ui::when(page_shown.read(), ui::component([this] {
                 ui::provide_context(WorkspacePage{ui::Owner::current()});
                 return entry_table(entries.read(), entries);
               })));
  }));
  page.click("button[title=Remove this Entry]");
  ASSERT_TRUE(run_until([&] { return host.runs.size() == 1; }));

  entries.set({marked("ATT_2", "SUB_2")});
  page.flush();
  EXPECT_FALSE(host.runs[0]->released);
  host.runs[0]->send(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_1"}})");
  ASSERT_TRUE(run_until([&] { return answers.size() == 1; }));

  page_shown.set(false);
  page.flush();
  EXPECT_TRUE(host.runs[0]->released);
}

TEST_F(RowActions, ViewFeedbackOpensTheFeedbackPageInANewWindow) {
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
    EXPECT_THAT(host.fired, ElementsAre(" window.open('" + service.origin() + address + "','_blank'); ")) << sid;
  }
}

TEST_F(RowActions, AFileThatCannotBeOpenedIsReportedOnStandardError) {
  entries.set({entry("ATT_1", "SUB_1", {}, "/no/such/folder/essay.pdf")});
  auto page = open();
  page.click("div.text-truncate a");
  EXPECT_THAT(log.err(), StartsWith("Failed to open file '/no/such/folder/essay.pdf': \""));
  EXPECT_THAT(notices, IsEmpty());
}

struct ScoreCase {
  const char* body;
  std::int64_t score;
};

TEST_F(RowActions, SyncStoresTheFeedbackAsFetchedAndItsWholeTotalScore) {
  const ScoreCase cases[] = {
      {R"({"overall": {"total_score": 42}})", 42},
      {R"({"overall":{"total_score":41.5}})", 0},
      {R"({"overall":{"total_score":"42"}})", 0},
      {R"({"overall":{"raw_total":"10/15"}})", 0},
      {R"({"overall":{"total_score":9223372036854775808}})", 0},
      {R"({"overall":{"total_score":9223372036854775807}})", std::numeric_limits<std::int64_t>::max()},
      {R"({"overall":{"total_score":-7}})", -7},
      {R"({"overall":[42]})", 0},
      {R"([1, 2])", 0},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.body);
    notices.clear();
    service.set_answer(endpoint::feedback("ABC"), {.body = c.body});
    ProjectEntries other = marked("ATT_9", "SUB_OTHER");
    entries.set({marked("ATT_1", "SUB_abc"), other, marked("ATT_2", "SUB_abc")});
    auto page = open();
    page.click("button[title=Sync feedback data with Server]");
    ASSERT_TRUE(run_until([&] { return !notices.empty(); }));

    EXPECT_THAT(notices, ElementsAre(Notice{"success", "Entry data synced from server"}));
    const Entries& rows = entries.peek();
    for (std::size_t n : {std::size_t{0}, std::size_t{2}}) {
      EXPECT_EQ(rows[n].score, c.score);
      EXPECT_EQ(rows[n].data, c.body);
      EXPECT_EQ(rows[n].name, "Ann Lee");
      EXPECT_TRUE(rows[n].is_marked);
    }
    EXPECT_EQ(rows[1], other);
  }
}

TEST_F(RowActions, FeedbackThatCannotBeHadLeavesTheRowsAndShowsNothing) {
  const Entries before{marked("ATT_1", "SUB_abc")};
  struct Failure {
    const char* name;
    standin::ScriptedAnswer answer;
    const char* line;
  };
  const Failure cases[] = {
      {"connection dropped",
       {.body = R"({"overall":{"total_score":4}})", .drop_mid_body = true},
       "fetch_feedback error: "},
      {"not JSON", {.status = 502, .body = "<html>Bad gateway</html>"}, "Failed to parse JSON into dynamic value: "},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    service.set_answer(endpoint::feedback("ABC"), c.answer);
    entries.set(before);
    auto page = open();
    page.click("button[title=Sync feedback data with Server]");
    ASSERT_TRUE(run_until([&] { return !log.err().empty(); }));
    page.flush();
    EXPECT_THAT(log.err(), StartsWith(c.line));
    EXPECT_EQ(entries.peek(), before);
    EXPECT_THAT(notices, IsEmpty());
  }
}

}  // namespace
}  // namespace tallisk::workspace
