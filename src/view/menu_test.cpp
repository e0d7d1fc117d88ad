#include "view/menu.hpp"

#include "bridge/bridge_script.hpp"
#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/testing/recorded_notices.hpp"
#include "tests/standin/standin.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using async::testing::run_until;
using standin::ScriptedAnswer;
using standin::StandinService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

// --- The news link rule -----------------------------------------------------------------------

TEST(NewsAddress, UnderscoresBecomeSlashesAndNothingElseChanges) {
  // Double underscores give double slashes and an empty uri leaves the trailing slash, while
  // spaces, query marks and percent escapes pass through untouched.
  const std::pair<const char*, const char*> cases[] = {
      {"2024_spring_release", "https://site.test/pages/2024/spring/release"},
      {"plain", "https://site.test/pages/plain"},
      {"", "https://site.test/pages/"},
      {"a__b_", "https://site.test/pages/a//b/"},
      {"with space?x=1&y=%20", "https://site.test/pages/with space?x=1&y=%20"},
  };
  for (const auto& [uri, address] : cases) {
    EXPECT_EQ(news_address("https://site.test", uri), address) << uri;
  }
}

// --- The page ---------------------------------------------------------------------------------

constexpr const char* site = "https://news-site.test";

// The cells the root view would provide, and a router whose other pages can come back.
ui::Element Shell(ui::Signal<SigCredits> credits, ui::Signal<SigFromMainUI> from_main) {
  ui::provide_context(credits);
  ui::provide_context(from_main);
  return ui::router(
      [](Route route) -> ui::Element {
        // Every other page offers a Back link to the menu, so a test can return and have the menu
        // built again.
        if (route == Route::AppMenu) return ui::component(AppMenu);
        return ui::div(ui::link(Route::AppMenu, "Back").id("back"))
            .attr("data-page", std::string(route_path(route)));
      },
      Route::AppMenu);
}

// The link text of each news item, in document order.
std::vector<std::string> titles_of(ui::testing::TestPage& page) {
  std::vector<std::string> titles;
  for (ui::testing::FakeNode* link : page.dom().find_all("li.list-group-item a.news_link")) {
    titles.push_back(link->text_content());
  }
  return titles;
}

class Menu : public ::testing::Test {
 protected:
  // The environment is set before any page is built, since news_items reads the product site when
  // it renders.
  void SetUp() override {
    ::setenv("TALLISK_PRODUCT_SITE", site, 1);
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    // Every test starts with KEY-MENU saved and no address.
    save_key("KEY-MENU");
    // Stands in for the page's dispatcher and only records the text each run sends.
    fakes.provide<bridge::IpcHandler>([this](const bridge::PageMessage& message, const ui::Owner&) {
      dispatched.push_back(message.text);
    });
  }
  // Unset so that later suites see the default product site.
  void TearDown() override { ::unsetenv("TALLISK_PRODUCT_SITE"); }

  // Replaces the whole settings, not just the key.
  static void save_key(std::string key) {
    AppConfig settings;
    settings.api_key = std::move(key);
    store::APP_CONFIG.replace(settings);
  }

  // Each call builds a fresh root; notices raised by the page land in notices.
  ui::testing::TestPage open() {
    return ui::testing::TestPage(fakes.around([this] {
      ui::provide_context(store::testing::recorded_notices(notices));
      return Shell(credits, from_main);
    }));
  }

  // Until the news request has been answered and its outcome rendered.
  void wait_for(ui::testing::TestPage& page, std::string_view line, bool on_err = false) {
    // on_err selects the error log, for lookups that fail; the flush that follows renders the
    // outcome.
    ASSERT_TRUE(run_until(
        [&] { return (on_err ? log.err() : log.out()).find(line) != std::string::npos; }));
    page.flush();
  }

  std::size_t background_runs() const {
    return static_cast<std::size_t>(
        std::count(host.fired.begin(), host.fired.end(), "document.body.className = 'bg-blue';"));
  }

  StandinService service;
  log::LogCapture log;
  window::testing::FakeScriptHost host;
  ui::testing::Provided fakes;
  // Both cells start from their default values, so the credits show 0 and the mark is false.
  ui::Signal<SigCredits> credits{SigCredits{}};
  ui::Signal<SigFromMainUI> from_main{SigFromMainUI{}};
  std::vector<store::testing::Notice> notices;
  std::vector<std::string> dispatched;
};

TEST_F(Menu, ListsTheNewsInTheServicesOrderWithTheSavedKey) {
  service.set_answer(
      endpoint::news,
      {.body = R"({"code":0,"result":[{"uri":"release_4_notes","title":"Version <4> is out"},)"
               R"({"uri":"tips","title":"Marking tips"}]})"});
  auto page = open();
  wait_for(page, "News fetched\n");

  // The title with angle brackets comes back unchanged as the link's text.
  EXPECT_THAT(titles_of(page), ElementsAre("Version <4> is out", "Marking tips"));
  auto first = page.dom().find_all("a.news_link")[0];
  EXPECT_EQ(*first->attr("href"), std::string(site) + "/pages/release/4/notes");
  EXPECT_EQ(*first->attr("target"), "_blank");
  EXPECT_EQ(*first->attr("style"), "font-size: 0.9rem");
  EXPECT_EQ(*page.attr("a.news_link img", "src"), assets::asset_url(assets::blog_gif));
  EXPECT_EQ(*page.attr("a.news_link img", "title"), "News update");
  EXPECT_EQ(*page.dom().find_all("a.news_link")[1]->attr("href"),
            std::string(site) + "/pages/tips");

  const auto requests = service.requests_to(endpoint::news);
  ASSERT_EQ(requests.size(), 1u);
  // The saved key goes out in the x-api-key header of the single request.
  EXPECT_EQ(requests[0].header("x-api-key"), "KEY-MENU");
  EXPECT_EQ(log.err(), "");
}

struct NewsFailure {
  const char* name;
  ScriptedAnswer answer;
  const char* line;
  bool on_err;
};

TEST_F(Menu, NewsThatCannotBeHadLeaveTheListEmptyAndSayWhy) {
  // A code other than 0 is logged on standard output and leaves the list empty; a bad status or a
  // body that is not JSON is logged on standard error.
  const NewsFailure cases[] = {
      {"code not 0",
       {.body = R"({"code":7,"result":[{"uri":"x","title":"Hidden"}]})"},
       "Failed to fetch news: code=7\n",
       false},
      {"status 500", {.status = 500}, "fetch_news error: Error { kind: Status(500)", true},
      {"not a reply",
       {.body = "<html>maintenance</html>"},
       "fetch_news error: Error { kind: Decode",
       true},
  };
  for (const NewsFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case clears the log, so wait_for cannot match a line from an earlier case.
    log.clear();
    service.set_answer(endpoint::news, c.answer);
    auto page = open();
    wait_for(page, c.line, c.on_err);

    EXPECT_THAT(page.text("h6"), HasSubstr("Latest Updates"));
    ASSERT_TRUE(page.exists("ul.list-group"));
    EXPECT_EQ(page.count("li.list-group-item"), 0u);
    EXPECT_THAT(log.out(), Not(HasSubstr("News fetched")));
    if (c.on_err) {
      EXPECT_THAT(log.err(), StartsWith(c.line));
    } else {
      EXPECT_EQ(log.err(), "");
    }
  }
}

TEST_F(Menu, AnUnreachableServiceIsReportedOnStandardError) {
  fakes.provide(service::Addresses("http://127.0.0.1:1", "http://127.0.0.1:1/api"));
  auto page = open();
  wait_for(page, "fetch_news error: ", true);
  EXPECT_EQ(page.count("li.list-group-item"), 0u);
}

TEST_F(Menu, EachVisitFetchesAgainWithTheKeySavedWhenTheMenuWasOpened) {
  auto page = open();
  ASSERT_TRUE(run_until([&] { return service.requests_to(endpoint::news).size() == 1; }));
  // Saving a key after the first request changes nothing, and a flush makes no new request.
  save_key("KEY-LATER");
  page.flush();
  EXPECT_EQ(service.requests_to(endpoint::news).size(), 1u);

  // Going to the config page and back builds a new menu, which reads the key saved by then.
  page.click("button:text(CONFIGURE)");
  page.click("#back");
  ASSERT_TRUE(run_until([&] { return service.requests_to(endpoint::news).size() == 2; }));
  const auto requests = service.requests_to(endpoint::news);
  EXPECT_EQ(requests[0].header("x-api-key"), "KEY-MENU");
  EXPECT_EQ(requests[1].header("x-api-key"), "KEY-LATER");
}

TEST_F(Menu, LayoutHasTheBackgroundLinesTheFourCardsAndTheNewsHeading) {
  auto page = open();
  EXPECT_EQ(page.count(".lines .line"), 3u);
  EXPECT_TRUE(page.exists("#toolbar.container-fluid .toolbar.btn-toolbar"));
  EXPECT_EQ(page.count(".container.d-flex.flex-wrap .card.shadow-sm .card-body"), 4u);

  const std::pair<const char*, std::string_view> images[] = {{"CONFIGURE", assets::config_gif},
                                                             {"CREATE", assets::add_gif},
                                                             {"VIEW", assets::edit_gif},
                                                             {"SCRIPTS", assets::script_gif}};
  const auto bodies = page.dom().find_all(".card-body");
  ASSERT_EQ(bodies.size(), 4u);
  for (std::size_t n = 0; n < 4; ++n) {
    // The first child of a body is the image box, and its first child is the image.
    const ui::testing::FakeNode* box = bodies[n]->children.at(0);
    EXPECT_EQ(*box->children.at(0)->attr("src"), assets::asset_url(images[n].second));
    EXPECT_EQ(bodies[n]->text_content(), images[n].first);
    // Only the first card's box carries bg-light.
    EXPECT_EQ(box->attr("class")->find("bg-light") != std::string::npos, n == 0) << images[n].first;
  }
  EXPECT_EQ(*page.attr("h6 img", "src"), assets::asset_url(assets::alert_gif));
  EXPECT_EQ(page.text("h6"), "Latest Updates");
}

TEST_F(Menu, CardsGoToTheirPages) {
  const std::pair<const char*, const char*> cases[] = {
      {"CONFIGURE", "/tab_config"}, {"CREATE", "/tab_new"}, {"VIEW", "/tab_edit"}};
  for (const auto& [text, path] : cases) {
    // A fresh page for each case, since a click leaves the menu.
    auto page = open();
    page.click(std::string("button:text(") + text + ")");
    EXPECT_THAT(page.history(), ElementsAre("/tab_menu", path)) << text;
    EXPECT_TRUE(page.exists(std::string("[data-page=") + path + "]"));
  }
  // None of the navigating cards raises a notice.
  EXPECT_THAT(notices, IsEmpty());
}

TEST_F(Menu, ScriptsOnlyShowsAnInfoNotice) {
  auto page = open();
  page.click("button:text(SCRIPTS)");
  EXPECT_THAT(notices, ElementsAre(std::pair<std::string, std::string>{
                           "info", "Contact our support to open this access"}));
  EXPECT_THAT(page.history(), ElementsAre("/tab_menu"));
  // No page run is started either.
  EXPECT_THAT(host.runs, IsEmpty());
}

TEST_F(Menu, LogoutAsksInThePageAndHandsTheAnswerToTheDispatcher) {
  auto page = open();
  page.click("button[title=Logout]");
  ASSERT_TRUE(run_until([&] { return host.runs.size() == 1; }));
  auto& run = *host.runs[0];
  // The prompt script is the bridge script followed by the logout call, unchanged.
  EXPECT_EQ(run.script, bridge::build_bridge_script() + " askLogout(); ");

  // What the page sends on confirmation reaches the dispatcher exactly as sent.
  run.send(R"({"method_name":"do_logout","payload":{}})");
  ASSERT_TRUE(run_until([&] { return dispatched.size() == 1; }));
  EXPECT_EQ(dispatched[0], R"({"method_name":"do_logout","payload":{}})");
}

TEST_F(Menu, EachLogoutPressIsARunOfItsOwnAndCancellingStaysInTheMenu) {
  auto page = open();
  page.click("button[title=Logout]");
  page.click("button[title=Logout]");
  ASSERT_TRUE(run_until([&] { return host.runs.size() == 2; }));

  // Cancel sends nothing; the page run simply ends.
  host.runs[0]->end();
  // The cancelled run is released, the menu stays and nothing is dispatched, while the other run
  // is still held.
  ASSERT_TRUE(run_until([&] { return host.runs[0]->released; }));
  page.flush();
  EXPECT_THAT(page.history(), ElementsAre("/tab_menu"));
  EXPECT_TRUE(page.exists("[data-page=AppMenu]"));
  EXPECT_THAT(dispatched, IsEmpty());
  EXPECT_FALSE(host.runs[1]->released);
}

TEST_F(Menu, LeavingTheMenuEndsTheLogoutListener) {
  auto page = open();
  page.click("button[title=Logout]");
  ASSERT_TRUE(run_until([&] { return host.runs.size() == 1; }));
  // Moving to another route releases the toolbar's listener without any message being sent.
  page.click("button:text(VIEW)");
  ASSERT_TRUE(run_until([&] { return host.runs[0]->released; }));
  EXPECT_THAT(dispatched, IsEmpty());
}

TEST_F(Menu, MarksThatItWasShownOnceAfterTheFirstRender) {
  // Late news, so that the menu renders again after the mark was cleared.
  service.set_answer(endpoint::news, {.body = R"({"code":0,"result":[{"uri":"a","title":"A"}]})",
                                      .delay = std::chrono::milliseconds(500)});
  auto page = open();
  // Set right after the first render.
  EXPECT_TRUE(from_main.peek().value);

  // The login page clears the mark; renders of the menu that follow do not set it again.
  from_main.set({false});
  wait_for(page, "News fetched\n");
  EXPECT_EQ(page.count("li.list-group-item"), 1u);
  // The render that shows the late news leaves the cleared mark false.
  EXPECT_FALSE(from_main.peek().value);
}

TEST_F(Menu, PaintsTheBlueBackgroundOnEveryRender) {
  service.set_answer(endpoint::news, {.body = R"({"code":0,"result":[{"uri":"a","title":"A"}]})"});
  auto page = open();
  EXPECT_GE(background_runs(), 1u);
  wait_for(page, "News fetched\n");
  // One run for the first render and one for the render that shows the news.
  EXPECT_EQ(background_runs(), 2u);
}

TEST_F(Menu, ToolbarShowsTheCreditsAndFollowsTheirCell) {
  auto page = open();
  const char* badge = "a.text-decoration-none span.badge.bg-light";
  // Default credits show as 0; the badge has a tooltip but its link has no address.
  EXPECT_EQ(page.text(badge), "0");
  EXPECT_EQ(*page.attr(badge, "title"), "Your current credits. Not a realtime data.");
  EXPECT_FALSE(page.attr("a.text-decoration-none", "href").has_value());
  EXPECT_EQ(page.text("b span.badge.bg-success"), "CREDITS");

  credits.set({1234567});
  page.flush();
  // Whole numbers are grouped by thousands.
  EXPECT_EQ(page.text(badge), "1,234,567");
  // 16777217 cannot be held exactly in a float and rounds to 16777216 before it reaches the badge.
  credits.set({static_cast<float>(std::int32_t{16777217})});
  page.flush();
  EXPECT_EQ(page.text(badge), "16,777,216");
  credits.set({-12.5f});
  page.flush();
  // A fractional value keeps its decimals.
  EXPECT_EQ(page.text(badge), "-12.5");
}

}  // namespace
}  // namespace tallisk
