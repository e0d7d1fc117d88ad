/*
 * Tests the workspace toolbar and the progress panel. ToolbarHost holds the cells the toolbar
 * reads (entries, saved, shown), opens a page over them and records the notices the toolbar
 * raises. Layout tests read each button's title, aria-label, classes and icon. The ToolbarStates
 * tests, built on testing::LoopsTest, start and stop the upload, identify and mark loops by
 * clicking through titles that change as the loops run. They then check each toggle's class, title
 * and disabled state, the warning and close scripts, and whether the progress panel is shown. The
 * progress panel test also checks that changing one entry edits only that entry's bar.
 */
#include "view/workspace/toolbar.hpp"

#include "platform/ui/testing/test_page.hpp"
#include "view/workspace/progress_panel.hpp"
#include "view/workspace/testing/toolbar_host.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallisk::workspace {
namespace {

using store::testing::Notice;
using ::testing::ElementsAre;
using testing::row;
using testing::ToolbarHost;

// Collects the titles in document order; it dereferences each title, so every toolbar button must
// have one.
std::vector<std::string> button_titles(ui::testing::TestPage& page) {
  std::vector<std::string> titles;
  for (ui::testing::FakeNode* button : page.dom().find_all("#toolbar button"))
    titles.push_back(*button->attr("title"));
  return titles;
}

// The button whose icon has this class.
ui::testing::FakeNode& button_with(ui::testing::TestPage& page, const std::string& icon) {
  // Returns the first button with an <i> child whose class contains `icon` as a substring, and
  // throws when there is none, so a missing button fails the test.
  for (ui::testing::FakeNode* button : page.dom().find_all("#toolbar button")) {
    for (ui::testing::FakeNode* child : button->children) {
      if (child->tag == "i" && child->attr("class")->find(icon) != std::string::npos)
        return *button;
    }
  }
  throw std::runtime_error("no button with " + icon);
}

TEST(ToolbarLayout, WithoutASavedReferenceOnlyBackAndHelp) {
  ToolbarHost host;
  // With no saved reference, only the Back and Help buttons are rendered.
  host.saved.set({false});
  auto page = host.open();
  EXPECT_THAT(button_titles(page), ElementsAre("Back", "Help"));
  EXPECT_EQ(*page.attr("#toolbar div[role=toolbar]", "class"),
            "toolbar btn-toolbar d-flex justify-content-between");
  EXPECT_EQ(*page.attr("#toolbar div[role=toolbar]", "style"),
            "background: #1a1b1d; padding:0; padding-left: 0.5rem; position: fixed; width: 100%;");
  // Help sits in its own me-2 div, apart from the button group.
  EXPECT_EQ(*page.attr("#toolbar div[class=me-2] button i", "class"), "fa-solid fa-question");
}

// A null `label` means an icon-only button with one child; an empty string means a second, empty
// span.
struct ButtonSpec {
  const char* icon;
  const char* title;
  const char* aria_label;
  std::optional<std::string> label;
};

// Uses the host's default state, under which all nine buttons render.
TEST(ToolbarLayout, WithASavedReferenceEveryButtonInOrder) {
  ToolbarHost host;
  auto page = host.open();
  const ButtonSpec buttons[] = {
      {"fa-solid fa-arrow-left", "Back", "Back", "Back"},
      {"fa-solid fa-floppy-disk", "Save project", "Save", "Save"},
      {"fa-brands fa-js", "Export to JSON", "", ""},
      {"fa-solid fa-file-csv", "Export to CSV", "", ""},
      {"fa-solid fa-file-circle-plus", "Add documents", "", std::nullopt},
      {"fa-solid fa-upload", "Batch upload files", "", std::nullopt},
      {"fa-solid fa-users", "Identify students", "", std::nullopt},
      {"fa-solid fa-play", "Process queued entries", "", std::nullopt},
      {"fa-solid fa-question", "Help", "", std::nullopt},
  };
  const std::vector<ui::testing::FakeNode*> shown = page.dom().find_all("#toolbar button");
  // Checked before the loop indexes `buttons` by the position of each shown button.
  ASSERT_EQ(shown.size(), std::size(buttons));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ButtonSpec& want = buttons[i];
    SCOPED_TRACE(want.title);
    const ui::testing::FakeNode& button = *shown[i];
    EXPECT_EQ(*button.attr("title"), want.title);
    EXPECT_EQ(*button.attr("aria-label"), want.aria_label);
    EXPECT_EQ(*button.attr("class"), "btn btn-outline-dark text-warning");
    EXPECT_EQ(button.attr("disabled"), nullptr);
    ASSERT_EQ(button.children.size(), want.label ? 2u : 1u);
    EXPECT_EQ(*button.children[0]->attr("class"), want.icon);
    if (want.label) {
      EXPECT_EQ(button.children[1]->tag, "span");
      EXPECT_EQ(*button.children[1]->attr("class"), "ms-2");
      EXPECT_EQ(button.children[1]->text_content(), *want.label);
    }
  }
  EXPECT_EQ(page.count("#toolbar div[role=group][aria-label='Basic actions'] div.vr"), 1u);
  // Eight of the nine buttons sit in the btn-group; the vertical rule divides the Basic actions
  // group once.
  EXPECT_EQ(page.count("#toolbar div.btn-group button"), 8u);
}

// With no rows, each toggle only warns: no button turns red and no progress panel appears.
TEST(ToolbarToggles, WithoutRowsEachSaysSoAndStartsNothing) {
  ToolbarHost host;
  auto page = host.open();
  page.click("button[title='Batch upload files']");
  page.click("button[title='Identify students']");
  page.click("button[title='Process queued entries']");
  EXPECT_THAT(host.notices, ElementsAre(Notice{"warning", "Don't have any data to upload yet."},
                                        Notice{"warning", "Don't have any data to identify yet."},
                                        Notice{"warning", "Don't have any data to process yet."}));
  EXPECT_EQ(page.count("#toolbar button.btn-danger"), 0u);
  EXPECT_FALSE(page.exists("#progress_total"));
}

// --- The toggles follow the loops' flags ------------------------------------------------------

class ToolbarStates : public testing::LoopsTest {
 protected:
  // A toggle's whole visible state, compared at once through the defaulted ==.
  struct Toggle {
    std::string cls;
    std::string title;
    bool disabled;
    bool operator==(const Toggle&) const = default;
  };
  // Lets gtest print a Toggle when an EXPECT_EQ fails.
  friend void PrintTo(const Toggle& t, std::ostream* out) {
    *out << "{" << t.cls << ", " << t.title << ", " << (t.disabled ? "disabled" : "enabled") << "}";
  }
  // Finds the button by its icon, because a running toggle's title changes.
  static Toggle toggle(ui::testing::TestPage& page, const std::string& icon) {
    ui::testing::FakeNode& button = button_with(page, icon);
    return {*button.attr("class"), *button.attr("title"), button.attr("disabled") != nullptr};
  }
};

// The class of a toggle at rest; `running` is the class of a toggle whose loop is active.
constexpr const char* idle = "btn btn-outline-dark text-warning";
constexpr const char* running = "btn btn-danger";

TEST_F(ToolbarStates, EachLoopShowsOnItsToggleAndLocksOutTheOthers) {
  struct Case {
    const char* name;
    ProjectEntries row;
    std::vector<std::string> clicks;
    Toggle upload, identify, mark;
  };
  // Each row is in the state its case's loop starts from: not uploaded, uploaded, or with its name
  // saved.
  ProjectEntries to_upload = row("ATT_U", file);
  ProjectEntries to_identify = row("ATT_I", file);
  to_identify.is_uploaded = true;
  ProjectEntries to_mark = row("ATT_M", file);
  to_mark.is_name_saved = true;
  // Only uploading disables the other toggles. After a stop of marking is asked, the mark toggle
  // stays red, takes back its plain title and is disabled until the pass ends.
  const Case cases[] = {
      {"idle",
       to_upload,
       {},
       {idle, "Batch upload files", false},
       {idle, "Identify students", false},
       {idle, "Process queued entries", false}},
      {"uploading",
       to_upload,
       {"Batch upload files"},
       {running, "Stop Batch upload", false},
       {idle, "Identify students", true},
       {idle, "Process queued entries", true}},
      {"identifying",
       to_identify,
       {"Identify students"},
       {idle, "Batch upload files", false},
       {running, "Stop Identify", false},
       {idle, "Process queued entries", false}},
      {"marking",
       to_mark,
       {"Process queued entries"},
       {idle, "Batch upload files", false},
       {idle, "Identify students", false},
       {running, "Stop Marking", false}},
      {"marking, stop asked",
       to_mark,
       {"Process queued entries", "Stop Marking"},
       {idle, "Batch upload files", false},
       {idle, "Identify students", false},
       {running, "Process queued entries", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marking scenario is set again for each case, since every case opens a fresh page and
    // runs its own loop.
    service.set_marking(standin::MarkingScenario::done_at_poll(2));
    host.entries.set({c.row});
    host.shown.set(true);
    auto page = host.open();
    for (const std::string& title : c.clicks) {
      page.click("button[title='" + title + "']");
      // Each click must let the loop reach a pause before the next click or the state check.
      ASSERT_TRUE(until_paused(page));
    }
    EXPECT_EQ(toggle(page, "fa-upload"), c.upload);
    EXPECT_EQ(toggle(page, "fa-users"), c.identify);
    EXPECT_EQ(toggle(page, "fa-play"), c.mark);
    // The progress panel is shown only in the cases where a loop was started.
    EXPECT_EQ(page.exists("#progress_total"), !c.clicks.empty());
  }
}

TEST_F(ToolbarStates, AStopOfMarkingWarnsUntilThePassHasEnded) {
  ProjectEntries to_mark = row("ATT_M", file);
  to_mark.is_name_saved = true;
  host.entries.set({to_mark});
  service.set_marking(standin::MarkingScenario::done_at_poll(2));
  auto page = host.open();
  page.click("button[title='Process queued entries']");
  ASSERT_TRUE(until_paused(page));
  // While the pass is still under way, the stop raises one lasting warning and closes nothing.
  page.click("button[title='Stop Marking']");
  EXPECT_EQ(
      scripts_with(
          " notify_perm('warning','top','right', \"Marking process cancelled. Please wait until "
          "current process completed.\"); "),
      1);
  EXPECT_EQ(scripts_with(" notify_close(); "), 0);

  // The close comes only once the loop reports that marking has stopped, and by then the row in
  // progress has finished marking.
  ASSERT_TRUE(drive(page, [&] {
    return !host.notices.empty() && host.notices.back().second == "Marking process stopped";
  }));
  EXPECT_EQ(scripts_with(" notify_close(); "), 1);
  EXPECT_TRUE(host.entries.peek()[0].is_marked);
  EXPECT_EQ(toggle(page, "fa-play"), (Toggle{idle, "Process queued entries", false}));
}

TEST_F(ToolbarStates, PressingAgainWhileTheRowsAreGoneSaysSoAndDoesNotStop) {
  ProjectEntries to_identify = row("ATT_I", file);
  to_identify.is_uploaded = true;
  host.entries.set({to_identify});
  auto page = host.open();
  page.click("button[title='Identify students']");
  ASSERT_TRUE(until_paused(page));
  // Emptying the rows mid-run makes the stop press warn as it would with no data, and the loop
  // keeps going until it reports success.
  host.entries.set({});
  page.click("button[title='Stop Identify']");
  EXPECT_EQ(host.notices.back(), (Notice{"warning", "Don't have any data to identify yet."}));
  ASSERT_TRUE(drive(
      page, [&] { return host.notices.back().second != "Don't have any data to identify yet."; }));
  EXPECT_EQ(host.notices.back(),
            (Notice{"success", "All recent uploaded files have been identified"}));
}

// --- The progress panel -----------------------------------------------------------------------

TEST(ProgressPanel, ShowsEachEntrysNameAndBarAndRedrawsOnlyWhatChanged) {
  // Two entries; 99.0 must render as "99" and 45.5 as "45.5".
  ProgressCell progress{ProgressMap{{"ATT_A", {"a.pdf", 99.0}}, {"ATT_B", {"b.pdf", 45.5}}}};
  ui::testing::TestPage page(
      [&] { return ui::component(ProgressPanel, ProgressPanelProps{progress}); });

  EXPECT_EQ(page.text("#progress_message"), "a.pdfb.pdf");
  EXPECT_EQ(*page.attr("#progress_message img", "src"), assets::asset_url(assets::upload_gif));
  EXPECT_EQ(*page.attr("#progress_message img", "style"), "width: 32px; height: auto;");
  EXPECT_EQ(*page.attr("#progress_total", "class"), "progress");
  EXPECT_EQ(*page.attr("#progress_total", "role"), "progressbar");
  const std::vector<ui::testing::FakeNode*> bars =
      page.dom().find_all("#progress_total div.progress-bar.bg-success");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(*bars[0]->attr("style"), "width: 99%");
  EXPECT_EQ(bars[0]->text_content(), "99");
  EXPECT_EQ(*bars[1]->attr("style"), "width: 45.5%");
  EXPECT_EQ(bars[1]->text_content(), "45.5");

  page.clear_edits();
  // Only ATT_B changes, so the edits since clear_edits are limited to that bar's style and text.
  progress.update([](ProgressMap& map) { map["ATT_B"].progress = 50; });
  page.flush();
  std::vector<std::string> edited;
  for (const ui::Edit& edit : page.edits()) edited.push_back(edit.text + "=" + edit.value);
  EXPECT_THAT(edited, ::testing::UnorderedElementsAre("style=width: 50%", "50="));

  // An empty map clears the names and removes every bar, but the image stays.
  progress.set({});
  page.flush();
  EXPECT_EQ(page.text("#progress_message"), "");
  EXPECT_TRUE(page.exists("#progress_message img"));
  EXPECT_EQ(page.count("#progress_total div"), 0u);
}

}  // namespace
}  // namespace tallisk::workspace
