#include "view/workspace/quit_question.hpp"

#include "view/workspace/testing/workspace_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallisk::workspace::testing {
namespace {

constexpr std::string_view quit_snippet = " askProjectQuit(); ";

class QuitAsks : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    fakes.provide(EndProgram{[this] { ++ended; }});
  }

  // The workspace of a project opened from its file, its reference saved or not.
  ui::testing::TestPage open_project(bool ref_saved) {
    store::APP_PROJECT.replace(
        project(ref_saved, "CLS_8", "WORK_9", {row("ATT_1", "SUB_1", "/docs/a.pdf")}));
    file_open.set({"/projects/Essay.bvp"});
    return open();
  }

  // What the window's close request gets from the page shown.
  bool request(ui::testing::TestPage& page, bool page_can_ask = true) {
    const auto question = page.runtime().find_context<QuitQuestion>();
    EXPECT_TRUE(question);
    const bool now = close_now(*question, page_can_ask);
    page.flush();
    return now;
  }

  // The question's runs so far.
  std::size_t questions() const {
    std::size_t count = 0;
    for (const auto& run : host.runs) {
      if (run->script.ends_with(quit_snippet)) ++count;
    }
    return count;
  }

  void answer(std::string_view method) {
    host.runs.back()->send(std::string(R"({"method_name":")") + std::string(method) +
                           R"(","payload":{}})");
    ASSERT_TRUE(run_until([&] { return log.out().find("After Received") != std::string::npos; }));
    log.clear();
  }

  int ended = 0;
};

TEST_F(QuitAsks, OnlyASavedReferenceWithAPageToAskInAsksFirst) {
  struct Case {
    const char* name;
    bool ref_saved;
    bool page_can_ask;
    bool closes_now;
  };
  const Case cases[] = {
      {"reference not saved", false, true, true},
      {"saved, the page can ask", true, true, false},
      // The page's process ended: a question nobody sees must not keep the window.
      {"saved, no page to ask in", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.runs.clear();
    auto page = open_project(c.ref_saved);
    EXPECT_EQ(request(page, c.page_can_ask), c.closes_now);
    ASSERT_TRUE(run_until([&] { return questions() == (c.closes_now ? 0u : 1u); }));
    EXPECT_EQ(ended, 0);
  }
}

TEST_F(QuitAsks, ASecondRequestWhileAskingAsksNothingMoreAndOnlyAConfirmationEnds) {
  auto page = open_project(true);
  EXPECT_FALSE(request(page));
  ASSERT_TRUE(run_until([&] { return questions() == 1; }));
  EXPECT_FALSE(request(page));
  EXPECT_FALSE(request(page));
  async::testing::run_pending();
  EXPECT_EQ(questions(), 1u) << "one question, however often Quit is pressed";

  answer("do_quit_project_cancel");
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(page.count("tbody tr"), 1u) << "a cancellation changes nothing";
  EXPECT_FALSE(request(page));
  ASSERT_TRUE(run_until([&] { return questions() == 2; })) << "asked again after the cancel";

  answer("do_quit_project");
  EXPECT_EQ(ended, 1);
}

// The page reloaded (its process ended) with the question open: its run ends unanswered, and
// the next Quit asks in the page that came back.
TEST_F(QuitAsks, AQuestionWhoseRunEndedIsAskedAgain) {
  auto page = open_project(true);
  EXPECT_FALSE(request(page));
  ASSERT_TRUE(run_until([&] { return questions() == 1; }));
  host.runs.back()->end();
  async::testing::run_pending();
  EXPECT_FALSE(request(page));
  ASSERT_TRUE(run_until([&] { return questions() == 2; }));
  EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace tallisk::workspace::testing
