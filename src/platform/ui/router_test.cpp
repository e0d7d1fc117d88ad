#include "platform/ui/router.hpp"

#include "platform/async/channel.hpp"
#include "platform/ui/tasks.hpp"
#include "platform/ui/testing/test_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tallisk::ui {
namespace {

using ::testing::HasSubstr;
using testing::TestPage;

struct PathCase {
  const char* path;
  std::optional<Route> route;
};

class ParseRouteTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ParseRouteTest, FollowsTheRouteTable) {
  const PathCase& c = GetParam();
  auto parsed = parse_route(c.path);
  if (c.route) {
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, *c.route);
  } else {
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().reasons.size(), 7u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ParseRouteTest,
    ::testing::Values(PathCase{"/", Route::LoginForm}, PathCase{"/tab_eula", Route::TabEULA},
                      PathCase{"/tab_config", Route::TabConfig}, PathCase{"/tab_edit", Route::TabEdit},
                      PathCase{"/tab_new", Route::TabNew}, PathCase{"/tab_menu", Route::AppMenu},
                      PathCase{"/tab_select_folder", Route::TabSelectFolder}, PathCase{"", std::nullopt},
                      PathCase{"/tab_menu/", Route::AppMenu}, PathCase{"/tab_menu?from=login", Route::AppMenu},
                      PathCase{"/tab_menu#top", Route::AppMenu}, PathCase{"/tab%5Fmenu", Route::AppMenu},
                      PathCase{"/?x#y", Route::LoginForm}, PathCase{"/TAB_MENU", std::nullopt},
                      PathCase{"/tab_menu/extra", std::nullopt}, PathCase{"tab_menu", std::nullopt},
                      PathCase{"/tab_menu//", std::nullopt}, PathCase{"https://example.org/tab_menu", std::nullopt}));

TEST(RouterTest, EachRoutesPathParsesBackToIt) {
  for (Route r : {Route::LoginForm, Route::TabEULA, Route::TabConfig, Route::TabEdit, Route::TabNew, Route::AppMenu,
                  Route::TabSelectFolder}) {
    auto parsed = parse_route(route_path(r));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, r);
  }
}

TEST(RouterTest, TheParseErrorSaysWhyEachRouteDidNotMatch) {
  auto parsed = parse_route("/tab_menu/extra");
  ASSERT_FALSE(parsed.has_value());
  const std::string message = parsed.error().message();
  EXPECT_THAT(message, HasSubstr("LoginForm (/): segment 1 \"tab_menu\" is left over"));
  EXPECT_THAT(message, HasSubstr("TabEULA (/tab_eula): segment 1 is \"tab_menu\", not \"tab_eula\""));
  EXPECT_THAT(message, HasSubstr("AppMenu (/tab_menu): segment 2 \"extra\" is left over"));
  EXPECT_THAT(parse_route("tab_menu").error().reasons[0], HasSubstr("does not start with \"/\""));
}

Element page_for(Route route) {
  switch (route) {
    case Route::LoginForm:
      return div(p("login"), link(Route::TabEULA, "EULA").id("eula"),
                 link(std::string("https://example.org/pages/privacy"), "Privacy").id("privacy"),
                 link(std::string("/tab_menu"), "Menu").id("menu"))
          .id("login");
    case Route::TabEULA:
      return div(p("eula"), button("Back").id("back").on_click([] { navigate_to(Route::LoginForm); }))
          .id("eula_page");
    default:
      return div(p(std::string(route_path(route))),
                 button("Again").id("again").on_click([route] { navigate_to(route); }))
          .id("other");
  }
}

TEST(RouterTest, LinksAndNavigationPushOntoTheHistory) {
  TestPage page([] { return router(page_for); });
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/"));
  EXPECT_EQ(page.attr("#eula", "href"), "/tab_eula");
  EXPECT_EQ(page.attr("#privacy", "target"), "_blank");
  EXPECT_EQ(page.attr("#menu", "target"), std::nullopt);

  page.click("#eula");
  EXPECT_TRUE(page.exists("#eula_page"));
  page.click("#back");
  page.click("#menu");
  page.click("#again");  // the page already shown: another entry
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/", "/tab_eula", "/", "/tab_menu", "/tab_menu"));
  EXPECT_EQ(page.text("#other p"), "/tab_menu");
}

TEST(RouterTest, AnOutsideLinkHasNoHandler) {
  TestPage page([] { return router(page_for); });
  EXPECT_THROW(page.click("#privacy"), std::runtime_error);
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/"));
}

TEST(RouterTest, ATaskOfAPageNavigatesAfterItsAwait) {
  auto channel = std::make_shared<async::Channel<int>>(async::make_channel<int>());
  TestPage page([channel] {
    return router([channel](Route route) -> Element {
      if (route != Route::LoginForm) return p("menu").id("menu");
      return component([channel] {
        use_resource([channel]() -> asio::awaitable<void> {
          co_await channel->receiver.receive();
          navigate_to(Route::AppMenu);
        });
        return p("login");
      });
    });
  });
  channel->sender.send(1);
  page.flush();
  EXPECT_TRUE(page.exists("#menu"));
  EXPECT_THAT(page.history(), ::testing::ElementsAre("/", "/tab_menu"));
}

TEST(RouterTest, NavigatingOutsideTheRouterIsAFatalStop) {
  EXPECT_DEATH(
      {
        TestPage page([] { return button("x").id("x").on_click([] { navigate_to(Route::AppMenu); }); });
        page.click("#x");
      },
      "navigate_to\\(/tab_menu\\) called outside the router's component tree");
}

}  // namespace
}  // namespace tallisk::ui
