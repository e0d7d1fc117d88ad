/*
 * Renders the table into a test page fed by an EntriesCell and checks the resulting DOM. The tests
 * cover the status images, which of the five buttons are disabled, whether the name is an input or
 * plain text, and the file name and title in the path cell. Further tests check that markup in
 * names and paths stays text. Others check that feedback arriving, or rows moving and going,
 * updates the statuses, and that changing one entry produces exactly one page edit.
 */
#include "view/workspace/entry_table.hpp"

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

// `images` lists the expected image titles in cell order, and `disabled` lists each button in the
// order of the comment below.
struct RowCase {
  const char* name;
  Flags flags;
  std::vector<std::string> images;
  // Save, Remove, View, Manual, Sync.
  std::vector<bool> disabled;
  bool name_input;
  // By default `data` holds feedback, so a marked case shows "Marked Submission" unless it
  // overrides `data` with an empty text or an error page.
  std::string data = R"({"questions": []})";
};

TEST(EntryRow, ShowsTheRowsStateItsActionsAndItsName) {
  // In "named by the service only", the row is auto-named and not uploaded, so Save is disabled.
  // It is neither uploaded nor name-saved, so the name is plain text.
  const RowCase cases[] = {
      {"fresh", {.is_new = true}, {"New File"}, {false, false, true, true, true}, false},
      {"uploaded, named by the service",
       {.is_uploaded = true, .is_auto_name = true},
       {"Uploaded File"},
       {false, false, true, true, true},
       false},
      {"named by the service only",
       {.is_auto_name = true},
       {},
       {true, false, true, true, true},
       false},
      {"uploaded, name to correct",
       {.is_uploaded = true},
       {"Uploaded File"},
       {false, false, true, true, true},
       true},
      {"name identified",
       {.is_name_saved = true},
       {"Name Identified File"},
       {false, false, true, true, true},
       true},
      {"marked and named",
       {.is_uploaded = true, .is_marked = true, .is_name_saved = true},
       {"Uploaded File", "Marked Submission"},
       {false, false, false, false, false},
       true},
      {"marked and named, its feedback not fetched",
       {.is_uploaded = true, .is_marked = true, .is_name_saved = true},
       {"Uploaded File", "Marked, Feedback Not Fetched"},
       {false, false, false, false, false},
       true,
       ""},
      {"marked and named, an error page where its feedback should be",
       {.is_marked = true, .is_name_saved = true},
       {"Marked, Feedback Not Fetched"},
       {false, false, false, false, false},
       true,
       "<html><title>502 Bad Gateway</title></html>"},
      {"marked without a saved name",
       {.is_marked = true},
       {},
       {false, false, false, false, false},
       false},
      {"new, uploaded and identified",
       {.is_new = true, .is_uploaded = true, .is_name_saved = true},
       {"New File", "Uploaded File", "Name Identified File"},
       {false, false, true, true, true},
       true},
      {"named automatically after identification",
       {.is_name_saved = true, .is_auto_name = true},
       {"Name Identified File"},
       {true, false, true, true, true},
       false},
  };
  // Each case gets a fresh cell and page, so no feedback cache carries over from one case to the
  // next.
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectEntries row = entry("ATT_1", "SUB_1", c.flags);
    row.data = c.data;
    EntriesCell entries(Entries{row});
    auto page = table_page(entries);

    FakeNode& tr = page.find("tbody tr");
    // No case sets `is_processing`, so the row has no class at all.
    EXPECT_EQ(tr.attr("class"), nullptr);
    // The trailing space when the row is not new comes from joining "text-end " with an empty
    // string.
    EXPECT_EQ(*tr.children.at(0)->attr("class"), row.is_new ? "text-end bg-warning" : "text-end ");
    EXPECT_EQ(tr.children.at(0)->text_content(), "1");
    EXPECT_THAT(image_titles(tr), ElementsAreArray(c.images));
    EXPECT_THAT(disabled_buttons(page), ElementsAreArray(c.disabled));
    EXPECT_EQ(page.exists("input#name_SUB_1"), c.name_input);
    if (c.name_input) {
      EXPECT_EQ(page.value("#name_SUB_1"), "Ann Lee");
      EXPECT_EQ(*page.attr("#name_SUB_1", "class"), "form-control");
    } else {
      // Child 3 is the name cell; without an input the name is its text.
      EXPECT_EQ(tr.children.at(3)->text_content(), "Ann Lee");
    }
  }
}

// The status follows the feedback as it arrives (a sync), and as rows go and move up.
TEST(EntryRow, AMarkedRowShowsItsFeedbackArriving) {
  const auto marked = [](std::string id, std::string data) {
    ProjectEntries row = entry(id, "SUB_" + id, {.is_marked = true, .is_name_saved = true});
    row.data = std::move(data);
    return row;
  };
  const std::string feedback = R"({"questions": []})";
  // The first row is marked with empty `data`, so it starts as not fetched.
  EntriesCell entries(Entries{marked("ATT_1", ""), marked("ATT_2", feedback)});
  auto page = table_page(entries);
  const auto statuses = [&] {
    std::vector<std::string> titles;
    for (FakeNode* tr : page.dom().find_all("tbody tr")) {
      const std::vector<std::string> row = image_titles(*tr);
      titles.push_back(row.empty() ? "" : row.back());
    }
    return titles;
  };
  const std::string missing = "Marked, Feedback Not Fetched";
  EXPECT_THAT(statuses(), ElementsAre(missing, "Marked Submission"));

  // Only ATT_1's `data` changes. Its cached text differs, so position 0 is read again and flips to
  // done.
  change_rows_with_id(entries, "ATT_1", [&](ProjectEntries& row) { row.data = feedback; });
  page.flush();
  EXPECT_THAT(statuses(), ElementsAre("Marked Submission", "Marked Submission"));
  EXPECT_EQ(*page.attr("img[title=Marked Submission]", "src"),
            assets::asset_url(assets::marked_gif));

  // The whole list is replaced. Position 0 now holds ATT_3, whose error text differs from the
  // cached feedback, so it is read again and shows not fetched. ATT_1 moves to position 1.
  entries.set({marked("ATT_3", "Internal Server Error"), marked("ATT_1", feedback)});
  page.flush();
  EXPECT_THAT(statuses(), ElementsAre(missing, "Marked Submission"));
  // The first image in the page belongs to row 0, the ATT_3 row.
  EXPECT_EQ(*page.attr("img", "src"), assets::asset_url(assets::alert_gif));
  EXPECT_EQ(*page.attr("img", "style"), "width: 32px; height: auto;");
  // Removing the first row shifts ATT_1 to position 0. The cache is trimmed and then read again
  // against ATT_1's data.
  remove_rows_with_sid(entries, "SUB_ATT_3");
  page.flush();
  EXPECT_THAT(statuses(), ElementsAre("Marked Submission"));
}

TEST(EntryRow, TheTableHasItsHeadAndEachRowItsImagesButtonsAndPosition) {
  ProjectEntries marked =
      entry("ATT_2", "SUB_2",
            {.is_new = true, .is_uploaded = true, .is_marked = true, .is_name_saved = true});
  marked.data = "{}";
  EntriesCell entries(Entries{entry("ATT_1", "SUB_1", {.is_processing = true}), marked});
  auto page = table_page(entries);
  EXPECT_EQ(*page.attr("table", "class"), "table table-striped table-hover");
  std::vector<std::string> heads;
  for (FakeNode* th : page.dom().find_all("thead tr.table-dark th.text-center"))
    heads.push_back(th->text_content());
  EXPECT_THAT(heads, ElementsAre("#", "STATUS", "ACTION", "NAME/ID", "PATH"));

  const auto rows = page.dom().find_all("tbody tr");
  ASSERT_EQ(rows.size(), 2u);
  // Only the first row is processing.
  EXPECT_EQ(*rows[0]->attr("class"), "table-danger");
  EXPECT_EQ(rows[1]->children.at(0)->text_content(), "2");
  EXPECT_EQ(*page.attr("img[title=Marked Submission]", "src"),
            assets::asset_url(assets::marked_gif));
  EXPECT_EQ(*page.attr("img[title=New File]", "src"), assets::asset_url(assets::note_gif));
  EXPECT_EQ(*page.attr("img[title=Uploaded File]", "src"), assets::asset_url(assets::submit_gif));
  EXPECT_EQ(*page.attr("img[title=New File]", "style"), "width: 32px; height: auto;");
  EXPECT_EQ(*page.attr("#bname_SUB_2", "title"), "Save and Finalized Name/ID");
  EXPECT_EQ(*page.attr("#bmanual_SUB_2", "title"), "Manual marking again");
  EXPECT_EQ(*page.attr("#bmanual_SUB_2 i", "class"), "fa-solid fa-angles-up");
  // Only the second row is marked with a saved name, so only it has an input. The first row is
  // neither uploaded nor name-saved.
  EXPECT_EQ(*page.attr("tbody tr td[style=min-width: 250px] input", "id"), "name_SUB_2");

  entries.update([](Entries& all) { all[0].is_processing = false; });
  page.flush();
  // Clearing `is_processing` removes the row's class attribute entirely.
  EXPECT_EQ(page.dom().find_all("tbody tr")[0]->attr("class"), nullptr);
}

TEST(EntryRow, ThePathCellShowsTheFileNameAndTheWholePathAsTitle) {
  // An empty path, a bare slash, a path ending in "..", and a component that is not valid UTF-8
  // all show "Unknown File".
  const std::pair<std::string, const char*> cases[] = {
      {"/docs/class 9/essay.pdf", "essay.pdf"},
      {"", "Unknown File"},
      {"/", "Unknown File"},
      {"/docs/..", "Unknown File"},
      {"/docs/\xff.pdf", "Unknown File"},
      {"notes.txt", "notes.txt"},
  };
  for (const auto& [path, shown] : cases) {
    EntriesCell entries(Entries{entry("ATT_1", "SUB_1", {}, path)});
    auto page = table_page(entries);
    FakeNode& box = page.find("div.text-truncate.col-10");
    EXPECT_EQ(page.text("div.text-truncate a.text-decoration-underline"), shown) << path;
    // The title is compared only for paths that are valid UTF-8, so the "\xff" case skips this
    // check.
    if (text::is_valid_utf8(path)) {
      EXPECT_EQ(*box.attr("title"), path);
    }
    EXPECT_EQ(*page.attr("div.text-truncate a", "style"), "cursor:pointer");
  }
}

TEST(EntryRow, TextsThatLookLikeMarkupOrScriptStayText) {
  EntriesCell entries(
      Entries{entry("ATT_1", "SUB_1", {.is_uploaded = true}, "/d/" + hostile, hostile),
              entry("ATT_2", "SUB_2", {}, hostile, hostile)});
  auto page = table_page(entries);
  // The input's value and the plain name cell both hold the exact text, unchanged.
  EXPECT_EQ(page.value("#name_SUB_1"), hostile);
  EXPECT_EQ(page.dom().find_all("tbody tr")[1]->children.at(3)->text_content(), hostile);
  // The slash of "</script>" ends the path's last component.
  EXPECT_EQ(page.dom().find_all("div.text-truncate a")[0]->text_content(), "script><b>g");
  EXPECT_EQ(*page.dom().find_all("div.text-truncate")[0]->attr("title"), "/d/" + hostile);
  // No `b` element and no closing script tag in the output show the text was never parsed as
  // markup.
  EXPECT_EQ(page.count("b"), 0u);
  EXPECT_THAT(page.html(), Not(HasSubstr("</script>")));
}

TEST(EntryRow, OneChangedEntryEditsOnlyItsRowInThePage) {
  EntriesCell entries(Entries{entry("ATT_1", "SUB_1", {}, "/a.pdf", "Ann"),
                              entry("ATT_2", "SUB_2", {}, "/b.pdf", "Bo"),
                              entry("ATT_3", "SUB_3", {}, "/c.pdf", "Cy")});
  auto page = table_page(entries);
  // Edits are cleared after the first render, so only edits made by the update below are counted.
  page.clear_edits();
  entries.update([](Entries& all) { all[1].name = "Bea"; });
  page.flush();
  // Exactly one edit, carrying the new name, shows that the other two rows were left untouched.
  ASSERT_EQ(page.edits().size(), 1u);
  EXPECT_EQ(page.edits()[0].text, "Bea");
}

// --- Row actions ------------------------------------------------------------------------------

}  // namespace
}  // namespace tallisk::workspace::testing
