/*
 * Checks the route table both ways: each route's path, and the parse from that path back to the
 * route. It also checks that a failed parse reports one reason per route, naming the route, its
 * path and the segment that did not match.
 */
#include "model/route.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tallisk {
namespace {

using ::testing::HasSubstr;

TEST(RouteTable, EachRouteHasItsPathAndItParsesBackToIt) {
  const std::pair<Route, const char*> paths[] = {
      {Route::LoginForm, "/"},
      {Route::TabEULA, "/tab_eula"},
      {Route::TabConfig, "/tab_config"},
      {Route::TabEdit, "/tab_edit"},
      {Route::TabNew, "/tab_new"},
      {Route::AppMenu, "/tab_menu"},
      {Route::TabSelectFolder, "/tab_select_folder"},
  };
  for (const auto& [route, path] : paths) {
    EXPECT_EQ(route_path(route), path);
    auto parsed = ui::parse_route<Route>(path);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, route);
  }
}

TEST(RouteTable, TheParseErrorNamesEveryRoute) {
  // An empty path matches no route, not even LoginForm's "/", so all 7 give a reason.
  EXPECT_EQ(ui::parse_route<Route>("").error().reasons.size(), 7u);
  // With an extra segment, LoginForm leaves segment 1 over and AppMenu matches segment 1 but
  // leaves segment 2. Every other route fails at segment 1.
  auto parsed = ui::parse_route<Route>("/tab_menu/extra");
  ASSERT_FALSE(parsed.has_value());
  const std::string message = parsed.error().message();
  EXPECT_THAT(message, HasSubstr("LoginForm (/): segment 1 \"tab_menu\" is left over"));
  EXPECT_THAT(message,
              HasSubstr("TabEULA (/tab_eula): segment 1 is \"tab_menu\", not \"tab_eula\""));
  EXPECT_THAT(message, HasSubstr("AppMenu (/tab_menu): segment 2 \"extra\" is left over"));
  EXPECT_THAT(message,
              HasSubstr("TabSelectFolder (/tab_select_folder): segment 1 is \"tab_menu\""));
}

}  // namespace
}  // namespace tallisk
