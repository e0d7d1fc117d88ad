/*
 * Tests route parsing against a four-route table and the router built on it. The parse cases pin
 * down which spellings of a path match a route, and what the parse error reports for each route
 * that fails. The router tests render page_for under router() in a TestPage and check that links
 * and navigation push paths onto the history. They also check that the start route seeds the
 * history, that an outside address gets no click handler, and that a task can navigate after
 * awaiting. A death test checks that navigating with no router above stops the program.
 */
#include "platform/ui/router.hpp"

#include "platform/async/channel.hpp"
#include "platform/ui/tasks.hpp"
#include "platform/ui/testing/test_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace tallisk::ui {
namespace {

using ::testing::HasSubstr;
using testing::TestPage;

// A table of the router's own, with a route of two segments.
enum class Page { Home, About, Settings, ProjectList };

// router(page_for, start) reaches this table through route_table(start), which is the overload on
// Page below.
constexpr std::array<RouteEntry, 4> page_entries{{
    {"Home", "/"},
    {"About", "/about"},
    {"Settings", "/settings"},
    {"ProjectList", "/projects/list"},
}};

constexpr RouteTable route_table(Page) { return page_entries; }

// A missing page means the path must match no route at all.
struct PathCase {
  const char* path;
  std::optional<Page> page;
};

class ParsePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ParsePathTest, FollowsTheRouteTable) {
  const PathCase& c = GetParam();
  auto parsed = parse_route<Page>(c.path);
  if (c.page) {
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, *c.page);
  } else {
    ASSERT_FALSE(parsed.has_value());
    // A failed parse keeps one reason per route of the table, so four here.
    EXPECT_EQ(parsed.error().reasons.size(), page_entries.size());
  }
}

// A trailing slash, a query and a fragment are ignored, and a percent-encoded letter decodes to
// match. An encoded slash does not split into segments. Matching is case-sensitive. An extra
// segment, a missing leading slash, a doubled slash, the first segment alone of "/projects/list"
// and a full URL all fail, as does the empty string.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParsePathTest,
    ::testing::Values(PathCase{"/", Page::Home}, PathCase{"/about", Page::About},
                      PathCase{"/projects/list", Page::ProjectList}, PathCase{"", std::nullopt},
                      PathCase{"/about/", Page::About}, PathCase{"/about?from=home", Page::About},
                      PathCase{"/about#top", Page::About}, PathCase{"/ab%6Fut", Page::About},
                      PathCase{"/projects%2Flist", std::nullopt}, PathCase{"/?x#y", Page::Home},
                      PathCase{"/ABOUT", std::nullopt}, PathCase{"/about/extra", std::nullopt},
                      PathCase{"about", std::nullopt}, PathCase{"/about//", std::nullopt},
                      PathCase{"/projects", std::nullopt},
                      PathCase{"https://example.org/about", std::nullopt}));

// For "/about/extra", Home has one segment too many, Settings differs at segment 1 and About has
// segment 2 left over. Each reason names the route, its path and the first point of difference.
TEST(RouterTest, TheParseErrorSaysWhyEachRouteDidNotMatch) {
  auto parsed = parse_route<Page>("/about/extra");
  ASSERT_FALSE(parsed.has_value());
  const std::string message = parsed.error().message();
  EXPECT_THAT(message, HasSubstr("no route matches \"/about/extra\":"));
  EXPECT_THAT(message, HasSubstr("Home (/): segment 1 \"about\" is left over"));
  EXPECT_THAT(message, HasSubstr("Settings (/settings): segment 1 is \"about\", not \"settings\""));
  EXPECT_THAT(message, HasSubstr("About (/about): segment 2 \"extra\" is left over"));
  // The reasons follow table order, so index 3 is ProjectList: "/projects" lacks its second
  // segment.
  EXPECT_THAT(parse_route<Page>("/projects").error().reasons[3],
              HasSubstr("ProjectList (/projects/list): segment 2 \"list\" is missing"));
  // A path without a leading "/" fails every route on that alone, shown here for route 0.
  EXPECT_THAT(parse_route<Page>("about").error().reasons[0],
              HasSubstr("does not start with \"/\""));
}

// Page set: Home holds three links, About has a Back button, and every other route shows its path
// plus an Again button that navigates to the same route.
Element page_for(Page page) {
  switch (page) {
    case Page::Home:
      // "/settings" is passed as a string, but it is a path of the router's table, so it becomes
      // an inside link without target. The https address is not, so it opens outside.
      return div(p("home"), link(Page::About, "About").id("about"),
                 link(std::string("https://example.org/pages/privacy"), "Privacy").id("privacy"),
                 link(std::string("/settings"), "Settings").id("settings"))
          .id("home");
    case Page::About:
      return div(p("about"), button("Back").id("back").on_click([] { navigate_to(Page::Home); }))
          .id("about_page");
    default:
      return div(p(std::string(route_entry(page).path)),
                 button("Again").id("again").on_click([page] { navigate_to(page); }))
          .id("other");
  }
}

// Trace: "/" at start, then a click on #about pushes "/about" and #back pushes "/". The string
// link #settings pushes "/settings", and #again pushes "/settings" once more although that page is
// already shown.
TEST(RouterTest, LinksAndNavigationPushOntoTheHistory) {
  TestPage page([] { return router(page_for, Page::Home); });
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/"));
  // An inside link still carries a real href, the route's path, next to its click handler.
  EXPECT_EQ(page.attr("#about", "href"), "/about");
  EXPECT_EQ(page.attr("#privacy", "target"), "_blank");
  EXPECT_EQ(page.attr("#settings", "target"), std::nullopt);

  page.click("#about");
  EXPECT_TRUE(page.exists("#about_page"));
  page.click("#back");
  page.click("#settings");
  page.click("#again");  // the page already shown: another entry
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/", "/about", "/", "/settings", "/settings"));
  EXPECT_EQ(page.text("#other p"), "/settings");
}

TEST(RouterTest, TheHistoryStartsAtTheStartRoute) {
  TestPage page([] { return router(page_for, Page::ProjectList); });
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/projects/list"));
  // ProjectList is not Home or About, so the default case shows its path.
  EXPECT_EQ(page.text("#other p"), "/projects/list");
}

TEST(RouterTest, AnOutsideLinkHasNoHandler) {
  TestPage page([] { return router(page_for, Page::Home); });
  // The outside link is built with href and target only and no on_click, so the click has no
  // handler to run and TestPage throws. The history stays at "/".
  EXPECT_THROW(page.click("#privacy"), std::runtime_error);
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/"));
}

// The Home page's component starts a resource coroutine that waits on the channel. Once a value is
// sent and the page flushes, the task resumes and calls navigate_to with its component current.
// The context lookup therefore finds the router, and the Settings page renders.
TEST(RouterTest, ATaskOfAPageNavigatesAfterItsAwait) {
  auto channel = std::make_shared<async::Channel<int>>(async::make_channel<int>());
  TestPage page([channel] {
    return router(
        [channel](Page shown) -> Element {
          // Any page but Home renders a plain paragraph with id settings, so reaching Settings is
          // visible as #settings.
          if (shown != Page::Home) return p("settings").id("settings");
          return component([channel] {
            use_resource([channel]() -> asio::awaitable<void> {
              co_await channel->receiver.receive();
              navigate_to(Page::Settings);
            });
            return p("home");
          });
        },
        Page::Home);
  });
  channel->sender.send(1);
  page.flush();
  EXPECT_TRUE(page.exists("#settings"));
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/", "/settings"));
}

// Here the button is the root and no router is above it, so try_use_context finds nothing and
// detail::fatal ends the process. The parentheses are escaped because the expected message is a
// regular expression.
TEST(RouterTest, NavigatingOutsideTheRouterIsAFatalStop) {
  EXPECT_DEATH(
      {
        TestPage page(
            [] { return button("x").id("x").on_click([] { navigate_to(Page::Settings); }); });
        page.click("#x");
      },
      "navigate_to\\(/settings\\) called outside the router's component tree");
}

}  // namespace
}  // namespace tallisk::ui
