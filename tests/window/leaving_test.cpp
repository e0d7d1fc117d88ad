// Leaving through the real window: the window's close button and the menu's Quit ask, as Back
// does, while the workspace shows a project whose reference is saved, and quit at once elsewhere;
// and a page the program changes to starts at its top, whatever the page before was scrolled to.
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::page_value;

namespace driver = window::testing;
namespace stdfs = std::filesystem;

std::string picked_folder;

constexpr const char* quit_question = "Want to quit? You will lose any unsaved progress.";

enum class Way { close_button, menu_quit };

// The user wants the window gone.
void ask_to_quit(Way way) {
  switch (way) {
    case Way::close_button: ASSERT_TRUE(driver::press_close_button()); break;
    case Way::menu_quit: ASSERT_TRUE(driver::choose_menu_item("Application", "Quit")); break;
  }
}

class Leaving : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!driver::display_available()) GTEST_SKIP() << "no display";
    program_ = driver::ProgramUnderTest::start(
        driver::with_folder_picker(picked_folder), [](const driver::ProgramUnderTest& program) {
          picked_folder = (program.xdg_data_home() / "class-9e").string();
          for (int n = 1; n <= 24; ++n) {
            driver::write_sized_file(
                stdfs::path(picked_folder) / ("essay-" + std::to_string(n) + ".pdf"), 1024);
          }
          driver::save_logged_in_settings(program, "teacher@example.org");
        });
    ASSERT_TRUE(program_);
    ASSERT_TRUE(driver::on_page(page(), "AppMenu")) << driver::page_text(page());
  }

  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }

  // The workspace of a new project, its reference saved and the folder's documents added.
  void open_bound_workspace() {
    driver::open_new_project(page());
    ASSERT_FALSE(HasFatalFailure());
    driver::save_reference(page(), "CLS_9E", "ASS_101");
    ASSERT_FALSE(HasFatalFailure());
    driver::add_documents(page(), 24);
  }

  // The program has ended: its window is gone and its loop, run now, returns at once.
  void expect_ended() {
    EXPECT_TRUE(driver::wait_for([&] { return !page().is_open(); }, 10s)) << "the window stayed";
    program_->main_window().run();
    EXPECT_FALSE(page().is_open());
  }

  // The question's dialog, as the page lays it out: how many are open, its body, and whether its
  // box lies inside the window with its buttons the topmost element where they are drawn.
  json question_shown() {
    return page_value(
        page(),
        "(() => { const popups = document.querySelectorAll('.swal2-popup'); "
        "const popup = popups[0]; if (!popup) return {open: 0}; "
        "const r = popup.getBoundingClientRect(); "
        "const on_top = b => { const q = b.getBoundingClientRect(); "
        "return popup.contains(document.elementFromPoint(q.x + q.width / 2, q.y + q.height / 2)); "
        "}; "
        "return {open: popups.length, body: popup.querySelector('.swal2-html-container')"
        ".textContent, title: popup.querySelector('.swal2-title').textContent, "
        "inside: r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && "
        "r.right <= innerWidth && r.bottom <= innerHeight, "
        "buttons_on_top: on_top(Swal.getConfirmButton()) && on_top(Swal.getCancelButton())}; "
        "})()");
  }

  std::unique_ptr<driver::ProgramUnderTest> program_;
};

struct AtOnceCase {
  const char* name;
  Way way;
  bool in_workspace;  // a new project's workspace, its reference not saved yet; else the menu
};

class QuitAtOnce : public Leaving, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(QuitAtOnce, WhereNothingIsAtStake) {
  if (GetParam().in_workspace) {
    driver::open_new_project(page());
    ASSERT_FALSE(HasFatalFailure());
  }
  ask_to_quit(GetParam().way);
  expect_ended();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitAtOnce,
    ::testing::Values(AtOnceCase{"CloseButtonOnTheMenu", Way::close_button, false},
                      AtOnceCase{"MenuQuitInAWorkspaceNotYetBound", Way::menu_quit, true}),
    [](const auto& info) { return std::string(info.param.name); });

class QuitAsks : public Leaving, public ::testing::WithParamInterface<Way> {};

TEST_P(QuitAsks, AsBackDoesWhileTheReferenceIsSaved) {
  open_bound_workspace();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> rows = driver::row_paths(page());
  ASSERT_EQ(rows.size(), 24u);

  ask_to_quit(GetParam());
  ASSERT_TRUE(driver::dialog_open(page(), "Are you sure?")) << driver::page_text(page());
  EXPECT_TRUE(page().is_open());
  json shown = question_shown();
  EXPECT_EQ(shown["open"], 1) << shown.dump();
  EXPECT_EQ(shown["body"], quit_question);
  EXPECT_EQ(shown["inside"], true) << shown.dump();
  EXPECT_EQ(shown["buttons_on_top"], true) << shown.dump();
  driver::save_page_screenshot(page(), "quit-question",
                               {.shows = ".swal2-popup", .without_notices = false});

  // Asked again while the question is open: the same one dialog, nothing else.
  ask_to_quit(GetParam());
  driver::wait_for([] { return false; }, 1s);
  EXPECT_TRUE(page().is_open());
  EXPECT_EQ(question_shown(), shown);

  page().evaluate("Swal.getCancelButton().click()");
  ASSERT_TRUE(driver::page_becomes(page(), "!document.querySelector('.swal2-container')"));
  driver::wait_for([] { return false; }, 1s);
  EXPECT_TRUE(page().is_open());
  EXPECT_TRUE(driver::on_page(page(), "TabNew"));
  EXPECT_EQ(driver::row_paths(page()), rows) << "a cancellation keeps the rows";

  // Asked once more after the cancel; a confirmation ends the program.
  ask_to_quit(GetParam());
  ASSERT_TRUE(driver::dialog_open(page(), "Are you sure?")) << driver::page_text(page());
  EXPECT_EQ(question_shown()["body"], quit_question);
  page().evaluate("Swal.getConfirmButton().click()");
  expect_ended();
  EXPECT_NE(program_->output().text().find("do_quit_project called"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitAsks, ::testing::Values(Way::close_button, Way::menu_quit),
                         [](const auto& info) {
                           return std::string(info.param == Way::close_button ? "CloseButton"
                                                                              : "MenuQuit");
                         });

// Where CREATE stands in the window and how far the document is scrolled.
json menu_place(window::Window& window) {
  return page_value(window,
                    "({scrolled: scrollY, create: document.querySelector(\"#main "
                    "button[title='Create new project']\").getBoundingClientRect().top})");
}

TEST_F(Leaving, BackShowsTheMainMenuFromItsTop) {
  const json fresh = menu_place(page());
  open_bound_workspace();
  ASSERT_FALSE(HasFatalFailure());

  // The wheel, over the table, as the user scrolls it.
  const std::optional<driver::ScreenPoint> table =
      driver::element_on_screen(page(), "#main tbody tr:nth-child(6)");
  ASSERT_TRUE(table);
  page_value(page(), "scrollTo(0, 0), 0");
  ASSERT_TRUE(driver::run_command({"xdotool", "mousemove", "--sync", std::to_string(table->x),
                                   std::to_string(table->y), "click", "--repeat", "12", "--delay",
                                   "30", "5"}));
  ASSERT_TRUE(driver::page_becomes(page(), "scrollY > 300"))
      << page_value(page(), "scrollY") << " of "
      << page_value(page(), "document.documentElement.scrollHeight - innerHeight");

  driver::click(page(), "#toolbar button[title=Back]");
  ASSERT_TRUE(driver::confirm_dialog(page(), "Want to go back to Main Menu?"));
  // Read as soon as the menu is in: it never shows at another place, not for a frame.
  ASSERT_TRUE(driver::page_becomes(
      page(),
      "!!document.querySelector('#main [data-page=AppMenu]') && (window.__first = "
      "scrollY, true)"));
  EXPECT_EQ(page_value(page(), "window.__first"), 0);
  ASSERT_TRUE(driver::on_page(page(), "AppMenu"));
  const json after = menu_place(page());
  EXPECT_EQ(after["scrolled"], 0) << after.dump();
  EXPECT_EQ(after["create"], fresh["create"])
      << "fresh " << fresh.dump() << ", after Back " << after.dump();
  driver::save_page_screenshot(page(), "menu-after-back-from-a-scrolled-table");
}

}  // namespace
}  // namespace tallisk
