#include "view/login.hpp"

#include "bridge/bridge_script.hpp"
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
#include "tests/standin/standin.hpp"
#include "view/check_key.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using async::testing::run_until;
using standin::StandinService;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

const std::string newer_version_text = "There is a newer version of this application.";
const std::string waiting_text = "Logging in, please wait...";
// Logged with no line break, so tests match it as a substring or at the very end of the output.
const std::string auto_login_line = "Auto login triggered from LoginForm";

// The app-wide cells the page looks up, as the root view provides them, above a router whose
// other pages only say which they are.
struct AppCells {
  AppCells() = default;
  ui::Signal<SigAutoLogin> auto_login;
  ui::Signal<SigApiKey> key_pending;
  ui::Signal<SigFromMainUI> from_main;
  // When set, the saved-key check runs as the root view starts it.
  bool check_saved_key = false;
};

// Each other route renders its own path both as text and in data-page, so a test can tell which
// page the router shows.
ui::Element other_page(Route route) {
  return ui::div(std::string(route_path(route))).attr("data-page", std::string(route_path(route)));
}

// cells is copied into the root; the copies share their values with the test's, which is how
// setting a cell after the page is built reaches the page.
std::function<ui::Element()> app_with(AppCells cells) {
  return [cells] {
    ui::provide_context(cells.auto_login);
    ui::provide_context(cells.key_pending);
    ui::provide_context(cells.from_main);
    // Starts the check as the root would, with a fixed key and address; the check writes
    // auto_login and key_pending as it goes.
    if (cells.check_saved_key) {
      ui::use_resource([cells] {
        return check_key_task("KEY-SAVED", "t@school.example", cells.auto_login, cells.key_pending);
      });
    }
    return ui::router(
        [](Route route) {
          // The router starts at LoginForm, so history begins at "/".
          return route == Route::LoginForm ? ui::component(LoginForm) : other_page(route);
        },
        Route::LoginForm);
  };
}

class LoginPage : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    // store::APP_CONFIG is shared state, so each test starts from an empty saved address.
    set_saved_email("");
  }

  // Replaces the whole settings, so any saved key is cleared as well.
  static void set_saved_email(std::string email) {
    AppConfig settings;
    settings.user_email = std::move(email);
    store::APP_CONFIG.replace(std::move(settings));
  }

  // Until both resources of the page have written what they will.
  void settle(ui::testing::TestPage& page) {
    // The version lookup is done once its success or its error line is logged, and the region
    // lookup once the badge no longer shows "...".
    ASSERT_TRUE(run_until([&] {
      page.flush();
      const bool version_done = capture.out().find("fetch_version ") != std::string::npos ||
                                capture.err().find("fetch_version error") != std::string::npos;
      return version_done && page.text(".text-warning.ms-1") != "...";
    }));
    // One more flush so that whatever those answers set is rendered before the test reads the
    // page.
    page.flush();
  }

  StandinService service;
  window::testing::FakeScriptHost host;
  ui::testing::Provided fakes;
  log::LogCapture capture;
};

struct OverlayCase {
  std::string name;
  friend void PrintTo(const OverlayCase& item, std::ostream* out) { *out << item.name; }
  std::string version;
  bool key_pending;
  std::string shown;  // empty: no overlay
};

class Overlays : public LoginPage, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(Overlays, ChosenByTheVersionThenByThePendingKey) {
  const OverlayCase& item = GetParam();
  service.set_answer(endpoint::version,
                     {.body = R"({"code":0,"message":")" + item.version + R"("})"});
  AppCells cells;
  cells.key_pending.set({item.key_pending});
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  settle(page);

  const std::string html = page.html();
  // Both overlays carry an h3 and the landing content has none, so the count is 1 exactly when an
  // overlay is shown.
  EXPECT_EQ(page.count("h3"), item.shown.empty() ? 0U : 1U) << html;
  EXPECT_EQ(html.find(newer_version_text) != std::string::npos, item.shown == newer_version_text);
  EXPECT_EQ(html.find(waiting_text) != std::string::npos, item.shown == waiting_text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Overlays,
                         ::testing::Values(OverlayCase{"UpToDate", "3", false, ""},
                                           OverlayCase{"Outdated", "4", false, newer_version_text},
                                           OverlayCase{"OutdatedWinsOverTheWait", "4", true,
                                                       newer_version_text},
                                           OverlayCase{"KeyPending", "3", true, waiting_text}),
                         [](const auto& info) { return info.param.name; });

// The download link is an address, so it opens outside; the image's source starts with the down
// asset's name.
TEST_F(LoginPage, NewerVersionOverlayLinksTheDownloadOutside) {
  service.set_answer(endpoint::version, {.body = R"({"code":0,"message":"18"})"});
  ui::testing::TestPage page(fakes.around(app_with(AppCells())));
  settle(page);
  EXPECT_EQ(page.attr("h3 a:text(download)", "href"), service.origin() + "/pages/download");
  EXPECT_EQ(page.attr("h3 a:text(download)", "target"), "_blank");
  EXPECT_THAT(*page.attr("img[style=width: 100px; height: auto;]", "src"),
              StartsWith("/assets/down-"));
}

TEST_F(LoginPage, WaitingOverlayGoesWhenTheCheckEnds) {
  AppCells cells;
  cells.key_pending.set({true});
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  settle(page);
  EXPECT_THAT(page.html(), HasSubstr(waiting_text));
  // Clearing key_pending alone removes the waiting overlay on the next flush and leaves the LOGIN
  // button in place.
  cells.key_pending.set({false});
  page.flush();
  EXPECT_THAT(page.html(), Not(HasSubstr(waiting_text)));
  EXPECT_TRUE(page.exists("button:text(LOGIN)"));
}

TEST_F(LoginPage, AcceptedSavedKeyMovesOnToTheMenuWithoutAClick) {
  AppCells cells;
  cells.key_pending.set({true});
  // With check_saved_key the root runs the real check, and the page must reach the menu without
  // any click.
  cells.check_saved_key = true;
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  ASSERT_TRUE(run_until([&] {
    page.flush();
    return page.history().back() == "/tab_menu";
  }));
  EXPECT_TRUE(page.exists("[data-page=/tab_menu]"));
  const std::string out = capture.out();
  // The check logs its two lines before the page logs its own, and the page's line carries no line
  // break.
  EXPECT_THAT(out, HasSubstr("API key is valid\nAuto login SET from saved config\n"));
  EXPECT_THAT(out, HasSubstr(auto_login_line));
  EXPECT_THAT(out, Not(HasSubstr(auto_login_line + "\n")));
  // Exactly one navigation: the menu is pushed once.
  EXPECT_EQ(page.history(), (std::vector<std::string>{"/", "/tab_menu"}));
}

TEST_F(LoginPage, BackFromTheMenuClearsTheCellsAndStays) {
  AppCells cells;
  cells.auto_login.set({true});
  cells.key_pending.set({true});
  // from_main starts true, as after a logout from the menu.
  cells.from_main.set({true});
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  settle(page);
  EXPECT_FALSE(cells.from_main.peek().value);
  EXPECT_FALSE(cells.auto_login.peek().value);
  EXPECT_FALSE(cells.key_pending.peek().value);
  // No navigation even though auto_login started true.
  EXPECT_EQ(page.history(), std::vector<std::string>{"/"});
  EXPECT_THAT(capture.out(), Not(HasSubstr(auto_login_line)));
  EXPECT_THAT(page.html(), Not(HasSubstr(waiting_text)));
}

TEST_F(LoginPage, OutdatedProgramStaysEvenWithAnAcceptedKey) {
  service.set_answer(endpoint::version, {.body = R"({"code":0,"message":"4"})"});
  AppCells cells;
  cells.key_pending.set({true});
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  settle(page);
  // What the saved-key check writes when the service accepts the key.
  cells.auto_login.set({true});
  page.flush();
  // version_ok is false, so the effect returns before navigating.
  EXPECT_EQ(page.history(), std::vector<std::string>{"/"});
  EXPECT_THAT(capture.out(), Not(HasSubstr(auto_login_line)));
  EXPECT_THAT(page.html(), HasSubstr(newer_version_text));
}

TEST_F(LoginPage, UpToDateProgramMovesOnOnceTheKeyIsAccepted) {
  AppCells cells;
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  settle(page);
  EXPECT_EQ(page.history(), std::vector<std::string>{"/"});
  // Setting auto_login after settle makes the effect run again and navigate.
  cells.auto_login.set({true});
  page.flush();
  EXPECT_EQ(page.history(), (std::vector<std::string>{"/", "/tab_menu"}));
  EXPECT_THAT(capture.out(), EndsWith(auto_login_line));
}

TEST_F(LoginPage, RegionBadgeShowsTheServiceCountry) {
  service.set_answer(endpoint::region, {.body = R"({"code":0,"country":"gb"})"});
  ui::testing::TestPage page(fakes.around(app_with(AppCells())));
  // The badge label shows before any answer arrives; the lowercase country comes back uppercase.
  EXPECT_EQ(page.text("span.badge"), "REGION");
  settle(page);
  EXPECT_EQ(page.text(".text-warning.ms-1"), "GB");
  // Each lookup is requested once although the page rendered several times.
  EXPECT_EQ(service.requests_to(endpoint::region).size(), 1U);
  EXPECT_EQ(service.requests_to(endpoint::version).size(), 1U);
}

TEST_F(LoginPage, LinksGoOutsideExceptTheEula) {
  ui::testing::TestPage page(fakes.around(app_with(AppCells())));
  const std::string base = service.origin();
  // Addresses built from the service origin open outside; the EULA link has no target and a click
  // on it goes through the router.
  for (const auto& [text, address] : std::vector<std::pair<std::string, std::string>>{
           {"SUPPORT", base + "/contact"},
           {"Privacy", base + "/pages/privacy"},
           {"Terms & Conditions", base + "/pages/term"},
           {"GDPR", base + "/pages/gdpr"}}) {
    const std::string selector = "a:text(" + text + ")";
    EXPECT_EQ(page.attr(selector, "href"), address) << text;
    EXPECT_EQ(page.attr(selector, "target"), "_blank") << text;
  }
  EXPECT_EQ(page.attr("a:text(SUPPORT)", "class"), "btn btn-dark ms-2");
  EXPECT_EQ(page.attr("a:text(EULA)", "target"), std::nullopt);
  page.click("a:text(EULA)");
  EXPECT_EQ(page.history().back(), "/tab_eula");
}

TEST_F(LoginPage, EveryRenderTurnsThePageBlack) {
  AppCells cells;
  ui::testing::TestPage page(fakes.around(app_with(cells)));
  settle(page);
  const auto black = [&] {
    return std::count(host.fired.begin(), host.fired.end(),
                      "document.body.className = 'bg-black';");
  };
  const auto before = black();
  // At least one run for the first showing, then exactly one more for a single cell change.
  EXPECT_GE(before, 1);
  cells.key_pending.set({true});
  page.flush();
  EXPECT_EQ(black(), before + 1);
}

TEST_F(LoginPage, EachLoginPressRunsAFreshPromptBehindTheBridge) {
  ui::testing::TestPage page(fakes.around(app_with(AppCells())));
  page.click("button:text(LOGIN)");
  page.click("button:text(LOGIN)");
  // Two presses give two runs with identical scripts, each still held because the page is still
  // shown; with no saved address the script is the bridge script plus otp_login_script("").
  ASSERT_EQ(host.runs.size(), 2U);
  for (const auto& run : host.runs) {
    EXPECT_EQ(run->script, bridge::build_bridge_script() + otp_login_script(""));
    EXPECT_FALSE(run->released);
  }
  // The API address is filled in and neither placeholder is left.
  EXPECT_THAT(host.runs[0]->script,
              HasSubstr("bridgePostForm('" + service.origin() + "/api/get-otp'"));
  EXPECT_THAT(host.runs[0]->script, Not(HasSubstr("__BASE_URL__")));
  EXPECT_THAT(host.runs[0]->script, Not(HasSubstr("__USER_EMAIL__")));
}

TEST_F(LoginPage, LeavingThePageEndsItsPromptRuns) {
  ui::testing::TestPage page(fakes.around(app_with(AppCells())));
  page.click("button:text(LOGIN)");
  page.click("a:text(EULA)");
  ASSERT_EQ(host.runs.size(), 1U);
  // Navigating away releases the run that the LOGIN press started.
  EXPECT_TRUE(host.runs[0]->released);
}

// The single-quoted script string that follows the input's `value="`, read up to its closing
// quote as a script would: an address that ended the string early would show up cut.
std::string shown_address(const std::string& script) {
  // Searches from the input's id, so an earlier value attribute is not taken.
  auto at = script.find("value=\"", script.find("id=\"emailInput\""));
  if (at == std::string::npos) return "<no value attribute>";
  at = script.find('\'', at);      // ends the markup's own literal
  at = script.find('\'', at + 1);  // opens the address's literal
  if (at == std::string::npos) return "<no address literal>";
  std::string literal;
  // Walks to the closing quote; an escaped character is copied along with its backslash, so an
  // escaped quote does not end the literal.
  for (++at; at < script.size() && script[at] != '\''; ++at) {
    // A raw line break is not allowed inside a script string literal, so it is reported instead of
    // returned.
    if (script[at] == '\n') return "<line break in the literal>";
    // at++ steps past the backslash, so the line below appends the escaped character itself.
    if (script[at] == '\\') literal += script[at++];
    literal += script[at];
  }
  return literal;
}

struct EmailCase {
  std::string name;
  friend void PrintTo(const EmailCase& item, std::ostream* out) { *out << item.name; }
  // saved is the stored address; in_script is what shown_address must read back from the prompt
  // script.
  std::string saved;
  std::string in_script;
};

class PromptEmail : public LoginPage, public ::testing::WithParamInterface<EmailCase> {};

TEST_P(PromptEmail, SavedAddressIsEscapedForMarkupAndScript) {
  set_saved_email(GetParam().saved);
  ui::testing::TestPage page(fakes.around(app_with(AppCells())));
  page.click("button:text(LOGIN)");
  ASSERT_EQ(host.runs.size(), 1U);
  EXPECT_EQ(shown_address(host.runs[0]->script), GetParam().in_script);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PromptEmail,
    ::testing::Values(EmailCase{"Empty", "", ""},
                      EmailCase{"Plain", "t@school.example", "t@school.example"},
                      EmailCase{"Quotes", R"(o'brien"x"@school.example)",
                                "o&#39;brien&quot;x&quot;@school.example"},
                      EmailCase{"ScriptEnd", "a</script><script>alert(1)</script>@x",
                                "a&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;@x"},
                      EmailCase{"BacktickBackslashAmpersand", "a`b\\c&d@x", "a`b\\\\c&amp;d@x"},
                      EmailCase{"LineBreaks", "a\nb\rc\u2028d@x", "a\\nb\\rc\\u2028d@x"},
                      // A placeholder in the address is the user's text, not ours to fill.
                      EmailCase{"Placeholders", "__BASE_URL__@__USER_EMAIL__",
                                "__BASE_URL__@__USER_EMAIL__"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk
