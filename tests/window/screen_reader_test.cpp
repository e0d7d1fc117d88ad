// The workspace's class and assessment selects as a screen reader hears them through the real
// window's accessibility interface (AT-SPI): each list's options once it has arrived, and the
// option chosen with the keyboard by its name.
#include "tests/window/screen_reader.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"
#include "tests/window/workspace_driver.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using window::testing::HeardSelect;
using window::testing::js;

// One select heard before its list comes (the name of the held answer that brings it; empty: the
// list it has stays) and after, then `downs` presses of the Down key in it.
struct Step {
  const char* select;  // the element id
  std::string list_held;
  std::vector<std::string> options;
  int downs;
  std::string chosen;  // the option's name then
  std::string value;   // and the select's value
};

const std::vector<std::string> classes = {"-- Select a class --", "Year 9 English",
                                          "Year 10 History", "Year 11 Biology"};
// The second class asked about has a list of its own.
const char* const history_tests =
    R"({"code":0,"result":[{"id":"ASS_201","title":"Source analysis"},)"
    R"({"id":"ASS_202","title":"The Tudors"}]})";

std::string text_of(const std::optional<HeardSelect>& heard) {
  if (!heard) return "no such select";
  std::string text = "options:";
  for (const std::string& option : heard->options) text += " [" + option + "]";
  text += ", chosen:";
  for (const std::string& option : heard->chosen) text += " [" + option + "]";
  return text;
}

class ScreenReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    program_ = window::testing::ProgramUnderTest::start(
        {}, [](const window::testing::ProgramUnderTest& program) {
          window::testing::save_logged_in_settings(program, "teacher@example.org");
        });
    ASSERT_TRUE(program_);
    standin::StandinService& service = program_->service();
    service.set_answers(standin::endpoint::classes, {{.held_until = "classes"}});
    service.set_answers(
        standin::endpoint::assessment,
        {{.held_until = "first list"}, {.body = history_tests, .held_until = "second list"}});
  }

  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }

  // What is heard of the select once it is as wanted, or when the limit has passed.
  std::optional<HeardSelect> heard_once(const std::string& select,
                                        const std::function<bool(const HeardSelect&)>& done) {
    std::optional<HeardSelect> heard;
    window::testing::wait_for(
        [&] {
          heard = window::testing::hear_select(select);
          return heard && done(*heard);
        },
        10s);
    return heard;
  }

  std::unique_ptr<window::testing::ProgramUnderTest> program_;
};

TEST_F(ScreenReader, HearsEachSelectsOptionsOnceTheyArriveAndTheOneChosenWithTheKeys) {
  const Step steps[] = {
      {"f_class", "classes", classes, 1, "Year 9 English", "CLS_9E"},
      {"f_ass",
       "first list",
       {"-- Select an assessment --", "Persuasive letter", "Poetry comparison", "End of unit test"},
       2,
       "Poetry comparison",
       "ASS_102"},
      {"f_class", "", classes, 1, "Year 10 History", "CLS_10H"},
      {"f_ass",
       "second list",
       {"-- Select an assessment --", "Source analysis", "The Tudors"},
       1,
       "Source analysis",
       "ASS_201"},
  };
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s));
  window::testing::click(page(), "#main button[title='Create new project']");
  ASSERT_TRUE(window::testing::on_page(page(), "TabNew"));
  window::testing::focus_program_window();
  ASSERT_FALSE(HasFatalFailure());

  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.select) + " to " + step.chosen);
    const std::string select = std::string("#") + step.select;
    if (!step.list_held.empty()) {
      // A screen reader reads the page as it is built, the select before its list too.
      const auto before = heard_once(step.select, [](const HeardSelect&) { return true; });
      ASSERT_TRUE(before) << "the select is not heard before its list comes";
      program_->service().release(step.list_held);
    }
    const auto heard =
        heard_once(step.select, [&](const HeardSelect& h) { return h.options == step.options; });
    ASSERT_TRUE(heard && heard->options == step.options) << text_of(heard);

    ASSERT_TRUE(window::testing::page_becomes(
        page(), "(document.querySelector(" + js(select) +
                    ").focus(), document.activeElement?.id === " + js(step.select) + ")"));
    std::vector<std::string> keys{"xdotool", "key"};
    keys.insert(keys.end(), step.downs, "Down");
    ASSERT_TRUE(window::testing::run_command(keys));
    EXPECT_TRUE(window::testing::page_becomes(
        page(), "document.querySelector(" + js(select) + ").value === " + js(step.value)))
        << window::testing::value_of(page(), select);

    const auto named = heard_once(step.select, [&](const HeardSelect& h) {
      return h.chosen == std::vector<std::string>{step.chosen};
    });
    EXPECT_TRUE(named && named->chosen == std::vector<std::string>{step.chosen}) << text_of(named);
  }
  window::testing::save_page_screenshot(page(), "screen-reader-selects", {.shows = "#f_ass"});
}

}  // namespace
}  // namespace tallisk
